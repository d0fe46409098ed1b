#include "tree/WrittenUnquoted.h"

// The order is historical ("rts"); only the set of characters matters.
const std::string legalChars4Name =
    "abcdefghijklmnopqrtsuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
