#include "treeio/Input.h"

#include <ios>
#include <sstream>
#include <string>

#include "base/Fatal.h"
#include "treeio/LabelCharacters.h"

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\x0c'; }

bool isQuote(char c) { return c == '"' || c == '\''; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNumberChar(char c) { return isDigit(c) || c == '+' || c == '-' || c == '.'; }

bool isExponentMark(char c) { return c == 'e' || c == 'E'; }

/// An exponent mark belongs to the number only right after a mantissa with a digit (`1e-3`,
/// `2.E5`). Anywhere else it ends the number, as every letter did before exponents were read, so
/// a malformed length such as `e5` or `1-e5` keeps the message and position it always had.
bool startsExponent(const std::string& mantissa, char c) {
  if (!isExponentMark(c) || mantissa.empty()) return false;
  const char last = mantissa.back();
  return (isDigit(last) || last == '.') &&
         mantissa.find_first_of("0123456789") != std::string::npos;
}

std::string trimWhitespace(const std::string& text) {
  const char* blanks = " \t\r\n\x0c";
  std::string::size_type first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return std::string();
  std::string::size_type last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::string positionText(int line, int column) {
  return "line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace

bool Input::takeRaw(char& c) {
  if (!pushBack.empty()) {
    c = pushBack.back();
    pushBack.pop_back();
    return true;
  }
  // The stream buffer directly, with the state changes of istream::get: a sentry per character
  // would dominate the reading time of large inputs.
  if (!in->good()) {
    in->setstate(std::ios::failbit);
    return false;
  }
  const int taken = in->rdbuf()->sbumpc();
  if (taken == std::char_traits<char>::eof()) {
    in->setstate(std::ios::eofbit | std::ios::failbit);
    return false;
  }
  c = std::char_traits<char>::to_char_type(taken);
  lastLine = line;
  lastColumn = column;
  ++column;
  if (c == '\n') {
    ++line;
    column = 1;
  }
  return true;
}

bool Input::nextAnyChar(char& c) {
  for (;;) {
    if (!takeRaw(c)) return false;
    if (commentsEnabled && c == '[') {
      std::string comment(1, '[');
      char inside;
      do {
        if (!takeRaw(inside)) return false;
        comment += inside;
      } while (inside != ']');
      // The callback hears of the comment only once the character after it has been taken.
      if (!takeRaw(c)) return false;
      if (commentCallback) commentCallback->commentFound(comment);
    }
    if (!isWhitespace(c)) return true;
  }
}

std::string Input::getPos() { return positionText(line, column); }

std::string Input::getLastPos() { return positionText(lastLine, lastColumn); }

std::string Input::getComment() {
  commentsEnabled = false;
  std::string result;
  char c;
  if (nextAnyChar(c)) {
    if (c == '[') {
      result += '[';
      char inside;
      while (takeRaw(inside) && inside != ']') result += inside;
      result += ']';
    } else {
      pushBack.push_back(c);
    }
  }
  commentsEnabled = true;
  return result;
}

std::string Input::readQuoted() {
  std::string text;
  char c;
  while (takeRaw(c) && !isQuote(c)) text += c;
  return text;
}

std::string Input::getName() {
  char c;
  if (!nextAnyChar(c)) return std::string();
  if (isQuote(c)) return readQuoted();
  std::string label;
  while (isUnquotedLabelChar(c)) {
    label += c;
    if (!nextAnyChar(c)) return label;
  }
  pushBack.push_back(c);
  return label;
}

double Input::readNumber() {
  char c;
  if (!nextAnyChar(c)) return 0;
  std::string text;
  if (isQuote(c)) {
    text = readQuoted();
  } else {
    bool more = true;
    bool exponentSeen = false;
    while (more && (isNumberChar(c) || (!exponentSeen && startsExponent(text, c)))) {
      exponentSeen = exponentSeen || isExponentMark(c);
      text += c;
      more = nextAnyChar(c);
    }
    if (more) pushBack.push_back(c);
  }
  std::istringstream number(trimWhitespace(text));
  double value = 0;
  number >> value;
  bool malformed = number.fail();
  if (!malformed) {
    std::string rest;
    number >> rest;
    malformed = !rest.empty();
  }
  if (malformed) fail("cannot read numeric value at " + getPos());
  return value;
}
