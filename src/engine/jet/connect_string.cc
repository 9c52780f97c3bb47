#include "engine/jet/connect_string.h"

#include <utility>

#include "text/ascii.h"

namespace kestrova::jet {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

struct WrappedValue {
  std::string value;
  size_t end;  // where the part ends in the text given: a ';' or its end
};

// A value wrapped whole in braces or quotes at the start of `text` (spaces
// before and after the wrapping allowed): its text without the wrapping.
// None when `text` does not start so, the wrapping is never closed, or
// something other than a ';' follows it: the value is then read as written.
std::optional<WrappedValue> Wrapped(std::string_view text) {
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  if (at == text.size()) return std::nullopt;
  const char open = text[at];
  const char close = open == '{' ? '}' : open;
  if (open != '{' && open != '"' && open != '\'') return std::nullopt;
  WrappedValue wrapped;
  size_t i = at + 1;
  while (true) {
    if (i >= text.size()) return std::nullopt;
    if (text[i] == close) {
      if (i + 1 < text.size() && text[i + 1] == close) {
        wrapped.value += close;
        i += 2;
        continue;
      }
      break;
    }
    wrapped.value += text[i++];
  }
  size_t end = i + 1;
  while (end < text.size() && IsSpace(text[end])) ++end;
  if (end < text.size() && text[end] != ';') return std::nullopt;
  wrapped.end = end;
  return wrapped;
}

}  // namespace

ConnectString ParseConnect(std::string_view connect) {
  ConnectString parsed;
  bool first = true;
  while (true) {
    const size_t semicolon = connect.find(';');
    const size_t equals = connect.find('=');
    size_t end = semicolon;  // of this part: its ';', or npos at the end
    if (equals != std::string_view::npos && equals < semicolon) {
      ConnectParameter parameter;
      parameter.key = std::string(Trim(connect.substr(0, equals)));
      const std::string_view after = connect.substr(equals + 1);
      if (std::optional<WrappedValue> wrapped = Wrapped(after)) {
        parameter.value = std::move(wrapped->value);
        end = wrapped->end < after.size() ? equals + 1 + wrapped->end
                                          : std::string_view::npos;
      } else {
        parameter.value = std::string(after.substr(0, after.find(';')));
      }
      parsed.parameter_in_driver_place |= first;
      parsed.parameters.push_back(std::move(parameter));
    } else if (first) {
      parsed.driver = std::string(Trim(connect.substr(0, semicolon)));
    }
    // A later part without '=' carries nothing that is read.
    first = false;
    if (end == std::string_view::npos) break;
    connect.remove_prefix(end + 1);
  }
  return parsed;
}

std::optional<std::string> ConnectString::Value(std::string_view key) const {
  for (const ConnectParameter& parameter : parameters) {
    if (EqualIgnoringAsciiCase(parameter.key, key)) return parameter.value;
  }
  return std::nullopt;
}

std::optional<std::string> ConnectString::ShowableValue(
    std::string_view key) const {
  std::optional<std::string> value = Value(key);
  if (!value || Trim(*value).empty() || value->find('=') != std::string::npos) {
    return std::nullopt;
  }
  return value;
}

}  // namespace kestrova::jet
