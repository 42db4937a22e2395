// Texts to and from the OS's 8-bit calls, in the code page the tests run
// under: UTF-8 here, and under Wine whichever the locale gives (1252 for a
// Western one, 1251 for a Cyrillic one).
#include "codepage.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <map>
#include <optional>
#include <string>

namespace {

struct Case {
    const char* what;
    QString text;
    // What the code page makes of the text, and which characters it lacks,
    // for each code page the tests know.
    std::map<unsigned, std::string> bytes;
    std::map<unsigned, QStringList> outside;
};

TEST(CodePage, TextsKeepWhatTheCodePageHoldsAndLoseTheRestToQuestionMarks)
{
    const QString lone = QString(QChar(0xdc00)) + QLatin1Char('x');
    const std::vector<Case> cases = {
        {"a Western name",
         QStringLiteral("C:\\Würfel\\"),
         {{1252, "C:\\W\xfcrfel\\"}, {1251, "C:\\W?rfel\\"}, {65001, "C:\\W\xc3\xbcrfel\\"}},
         {{1252, {}}, {1251, {QStringLiteral("ü")}}, {65001, {}}}},
        {"a Cyrillic name",
         QStringLiteral("C:\\Игры\\"),
         {{1252, "C:\\????\\"}, {1251, "C:\\\xc8\xe3\xf0\xfb\\"}, {65001, "C:\\\xd0\x98\xd0\xb3\xd1\x80\xd1\x8b\\"}},
         {{1252, {QStringLiteral("И"), QStringLiteral("г"), QStringLiteral("р"), QStringLiteral("ы")}},
          {1251, {}},
          {65001, {}}}},
        // Letters that a "best fit" would turn into look-alikes of the code
        // page: full-width digits into a count of 12, "ā" into "a".
        {"look-alikes",
         QStringLiteral("１２ā"),
         {{1252, "???"}, {1251, "???"}, {65001, "\xef\xbc\x91\xef\xbc\x92\xc4\x81"}},
         {{1252, {QStringLiteral("１"), QStringLiteral("２"), QStringLiteral("ā")}},
          {1251, {QStringLiteral("１"), QStringLiteral("２"), QStringLiteral("ā")}},
          {65001, {}}}},
        // Half a character: no code page has it.
        {"a lone surrogate", lone, {}, {{1252, {lone.left(1)}}, {1251, {lone.left(1)}}, {65001, {lone.left(1)}}}},
        {"nothing", QString(), {{1252, ""}, {1251, ""}, {65001, ""}}, {{1252, {}}, {1251, {}}, {65001, {}}}},
    };
    const unsigned page = frame::systemCodePage();
    // A run meant for one code page must not pass in another.
    if (qEnvironmentVariableIsSet("BRINDICE_EXPECTED_CODE_PAGE")) {
        ASSERT_EQ(page, qEnvironmentVariableIntValue("BRINDICE_EXPECTED_CODE_PAGE"));
    }
    if (!cases[0].outside.count(page))
        GTEST_SKIP() << "no cases for code page " << page;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const frame::CodePageText converted = frame::toCodePage(c.text);
        const QStringList outside = c.outside.at(page);
        EXPECT_EQ(frame::charactersOutsideCodePage(c.text), outside);
        EXPECT_EQ(converted.whole, outside.isEmpty());
        if (c.bytes.count(page)) {
            EXPECT_EQ(converted.text, c.bytes.at(page));
        }
        if (converted.whole) {
            EXPECT_EQ(frame::fromCodePage(converted.text), c.text);
        }
    }
}

}  // namespace
