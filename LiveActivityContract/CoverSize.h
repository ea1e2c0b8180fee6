#pragma once
// The size a cover is drawn at. The extension fills a frame of
// kCoverFrameWidth x kCoverFrameHeight points with it, decoded at
// kCoverPixelsPerPoint; the framework judges a downloaded file for the same
// pixel size, so a file it keeps is one the extension can show.
namespace liveactivity {

inline constexpr int kCoverFrameWidth = 51;   // points
inline constexpr int kCoverFrameHeight = 81;  // points
// Pixels per point of the densest screens the extension draws on.
inline constexpr int kCoverPixelsPerPoint = 3;

// The frame in pixels at that density.
inline constexpr int kCoverFillWidthPixels = kCoverFrameWidth * kCoverPixelsPerPoint;
inline constexpr int kCoverFillHeightPixels = kCoverFrameHeight * kCoverPixelsPerPoint;

}  // namespace liveactivity
