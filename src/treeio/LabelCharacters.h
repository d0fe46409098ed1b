#pragma once

/// The characters the reader accepts in an unquoted label. Tested by value, not through the
/// locale: labels are plain ASCII.
inline bool isUnquotedLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
