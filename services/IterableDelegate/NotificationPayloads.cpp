/*
 * Builds the JSON payloads for notification responses and remote notifications from platform
 * notification data. sanitizeForJSON recursively turns user info into plain JSON.
 * makeResponsePayload combines it with the action, the identifier and the trigger type, and
 * buildResponsePayload hands the result to the shared store, which adds the receipt.
 * buildRemoteNotificationPayload picks a few fields from the "itbl" dictionary or from the top
 * level of the user info.
 */
#include "services/IterableDelegate/NotificationPayloads.h"

#include "platform/dispatch/Fatal.h"
#include "services/IterableDelegate/NotificationResponsePayloadStore.h"

namespace tessaly {

using platform::DynamicValue;
using platform::Json;

Json sanitizeForJSON(const DynamicValue& value) {
  using Kind = DynamicValue::Kind;
  switch (value.kind()) {
    case Kind::Dictionary: {
      Json out = Json::object();
      // Each element is converted recursively, so nesting depth in the output matches the input.
      for (const auto& [key, element] : *value.asDictionary()) out[key.description()] = sanitizeForJSON(element);
      return out;
    }
    case Kind::Array: {
      Json out = Json::array();
      for (const auto& element : *value.asArray()) out.push_back(sanitizeForJSON(element));
      return out;
    }
    case Kind::String: return *value.asString();
    case Kind::Boolean: return *value.asBoolean();
    case Kind::Integer: return *value.asInteger();
    case Kind::Double: return *value.asDouble();
    case Kind::Null: return nullptr;
    case Kind::Date:
    case Kind::Data:
    case Kind::Object: return value.description();
  }
  // Reached only for a kind value outside the enumerated cases.
  VERIFY_NOT_REACHED(value.kind());
}

std::string triggerTypeOf(const platform::NotificationRequest& request) {
  // The push check comes first, so a push trigger reports "push" whatever its repeats flag; a
  // request with no trigger falls through to "local".
  if (request.trigger && request.trigger->kind == platform::NotificationTrigger::Kind::Push) return "push";
  if (request.trigger && request.trigger->repeats) return "repeating-local";
  return "local";
}

Json makeResponsePayload(const platform::NotificationResponse& response) {
  const auto& request = response.notification.request;
  // No "receiptId" here; the store adds one on save.
  return {
      {"actionIdentifier", response.actionIdentifier},
      {"notificationId", request.identifier},
      {"contentData", sanitizeForJSON(request.content.userInfo)},
      {"triggerType", triggerTypeOf(request)},
  };
}

void buildResponsePayload(const platform::NotificationResponse& response) {
  NotificationResponsePayloadStore::shared().savePayload(makeResponsePayload(response));
}

namespace {

// On the platform a Boolean is a number: a user info's 1 (a JSON push's
// `1`) reads as true, 0 as false; other numbers do not convert.
std::optional<bool> booleanOf(const DynamicValue& value) {
  if (auto boolean = value.asBoolean()) return boolean;
  if (auto number = value.asDouble()) {
    if (*number == 0) return false;
    if (*number == 1) return true;
  }
  return std::nullopt;
}

}  // namespace

Json buildRemoteNotificationPayload(const DynamicValue& userInfo, const std::string& appState) {
  const DynamicValue* itbl = userInfo.find("itbl");
  // An "itbl" that is present but not a dictionary still makes "isIterable" true, yet contributes
  // no fields to the inner object.
  const DynamicValue* itblObject = itbl && itbl->isDictionary() ? itbl : nullptr;

  Json inner = Json::object();
  if (const auto* type = userInfo.find("notificationType"); type && type->isString()) {
    inner["notificationType"] = *type->asString();
  }
  if (itblObject) {
    if (const auto* ghost = itblObject->find("isGhostPush")) {
      // The key is omitted when the value does not convert: 1 gives true, but 2 or a string leaves
      // "isGhostPush" out.
      if (auto value = booleanOf(*ghost)) inner["isGhostPush"] = *value;
    }
  }
  const DynamicValue* messageId = itblObject ? itblObject->find("messageId") : nullptr;
  // Falls back to the top-level "messageId" when itbl has none or a non-string one; for example
  // itbl.messageId = 5 uses the top-level value instead.
  if (!messageId || !messageId->isString()) messageId = userInfo.find("messageId");
  if (messageId && messageId->isString()) inner["messageId"] = *messageId->asString();

  // The inner fields sit two levels down, as {"data":{"data":{...}}}.
  return {
      {"appState", appState},
      {"isIterable", itbl != nullptr},
      {"data", {{"data", inner}}},
  };
}

}  // namespace tessaly
