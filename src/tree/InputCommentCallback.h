#pragma once

#include <string>

/// Receives every bracket comment that the input skips, brackets included.
class InputCommentCallbackBase {
 public:
  virtual ~InputCommentCallbackBase() = default;
  virtual void commentFound(std::string& comment) = 0;
};

/// The characters of an unquoted label.
extern const std::string legalChars4Name;
