#pragma once

/// The characters the reader accepts in an unquoted label: every character but white space,
/// control characters and the Newick punctuation ( ) [ ] ' " : ; , so that names such as
/// `A_x.1`, `-7` or `sp|P12345` read as pipelines write them. Bytes above 127 count as
/// characters (UTF-8 names). Control characters stay out: they are invisible in a name and
/// usually mean the input is not text. Tested by value, not through the locale.
inline bool isUnquotedLabelChar(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte <= ' ' || byte == 0x7f) return false;
  switch (c) {
    case '(':
    case ')':
    case '[':
    case ']':
    case '\'':
    case '"':
    case ':':
    case ';':
    case ',':
      return false;
    default:
      return true;
  }
}
