#pragma once

#include <deque>
#include <istream>
#include <string>

#include "tree/InputCommentCallback.h"

/// The character source of a run: skips whitespace and bracket comments, counts positions.
class Input {
 public:
  explicit Input(std::istream& stream) : in(&stream) {}

  bool nextAnyChar(char& c);
  std::string getPos();
  std::string getLastPos();
  std::string getComment();
  std::string getName();
  double readNumber();

  std::istream* in;
  int lastLine = 1;
  int line = 1;
  int lastColumn = 1;
  int column = 1;
  std::deque<char> pushBack;
  bool commentsEnabled = true;
  InputCommentCallbackBase* commentCallback = nullptr;

 private:
  /// Takes one character, from pushBack first; false (c unchanged) at the end of the stream.
  bool takeRaw(char& c);
  /// Collects raw characters up to the next quote character (the quote is dropped).
  std::string readQuoted();
};
