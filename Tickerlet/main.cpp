// The extension's entry: the system starts this program for one running
// activity; the widget bundle is its principal.
#include "Tickerlet/TessalyWidgetBundle.h"
#include "platform/view/WidgetExtensionMain.h"

int main(int argc, char** argv) {
  return platform::view::widgetExtensionMain(tickerlet::TessalyWidgetBundle{}, argc, argv);
}
