// brindice-check: the checker of roll records and of games at a table (check.h).
#include "check.h"

#include <iostream>

int main(int argc, char** argv)
{
    return roller::check::run({argv + 1, argv + argc}, std::cin, std::cout, std::cerr);
}
