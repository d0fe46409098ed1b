#pragma once

#include <string>

/// Receives every bracket comment that the input skips, brackets included.
class InputCommentCallbackBase {
 public:
  virtual ~InputCommentCallbackBase() = default;
  virtual void commentFound(std::string& comment) = 0;
};
