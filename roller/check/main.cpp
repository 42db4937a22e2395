// brindice-check: the checker of roll records and of games at a table (check.h).
#include "check.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Standard input read in blocks, and whatever a pipe holds read at once, so that a chat log is
    // checked as fast as it comes and as soon as it comes.
    std::ios_base::sync_with_stdio(false);
    return roller::check::run({argv + 1, argv + argc}, std::cin, std::cout, std::cerr);
}
