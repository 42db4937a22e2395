// Texts on their way to and from the OS's 8-bit calls, which take them in the
// system's code page: the ANSI code page on Windows (1252 in Western Europe,
// 1251 for Cyrillic, set by the system's language for non-Unicode programs),
// UTF-8 elsewhere.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace frame {

struct CodePageText {
    std::string text;
    // Whether the code page holds every character, so that the text names
    // what was typed. A character it lacks becomes '?', never a look-alike
    // letter of the code page (no "best fit").
    bool whole = true;
};

// The number of that code page: GetACP() on Windows, 65001 (UTF-8) elsewhere.
unsigned systemCodePage();

CodePageText toCodePage(const QString& text);
QString fromCodePage(std::string_view text);

// The characters of `text` that the code page lacks, each once, in order.
QStringList charactersOutsideCodePage(const QString& text);

}  // namespace frame
