#pragma once

#include <string>

/// The characters a name may consist of for the Newick writers to write it without quotes. This
/// set is the writers' own and stays fixed, so reports keep quoting names as they always have,
/// whatever the reader accepts unquoted.
extern const std::string legalChars4Name;
