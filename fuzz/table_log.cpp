// The check of a whole chat log (table_log.h). Any log is checked without
// crashing, and:
//   - chat lines added between its lines change nothing: the same verdict and
//     finding lines, the same exit status and counts, but for the chat lines
//     passed over, which count exactly the lines added;
//   - the log read from a stream in pieces gives what the whole log gives;
//   - every line printed shows as itself: valid UTF-8 without a control or an
//     invisible character, so that no line of the log can change what a
//     verdict shows.

#include "table_log.h"
#include "chat_text.h"
#include "check.h"

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Chat without a record in it, nor anything that looks like one.
constexpr std::array<std::string_view, 8> chat{
    "",
    "[20:30] Tor: brb",
    "brindice rolls are fun",
    "is brindice table ready?",
    "lol\r",
    "Mira: 3 dice at noon",
    "   ",
    "[20:31] GM: brindice pledge, anyone?",
};

std::string printable(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n    " + fuzz::printable(line);
    return text;
}

bool showsAsItself(std::string_view line)
{
    for (std::size_t i = 0; i < line.size();) {
        const std::optional<roller::table::Character> c = roller::table::characterAt(line.substr(i));
        if (!c || c->code < 0x20 || c->code == 0x7F || (c->code >= 0x80 && c->code <= 0x9F)
            || roller::table::isInvisible(c->code))
            return false;
        i += c->length;
    }
    return true;
}

// A stream that hands out its text `step` bytes at a time, as a pipe may.
class Trickle : public std::streambuf {
public:
    Trickle(std::string_view text, std::size_t step)
        : text_(text)
        , step_(step)
    {
    }

protected:
    int_type underflow() override
    {
        if (at_ >= text_.size())
            return traits_type::eof();
        const std::size_t n = std::min(step_, text_.size() - at_);
        piece_.assign(text_.substr(at_, n));
        at_ += n;
        setg(piece_.data(), piece_.data(), piece_.data() + piece_.size());
        return traits_type::to_int_type(piece_[0]);
    }

private:
    std::string_view text_;
    std::size_t step_;
    std::string piece_;
    std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view log(reinterpret_cast<const char*>(data), size);
    const roller::table::LogReport report = roller::table::verifyChatLog(log);
    fuzz::require(report.exitStatus == 0 || report.exitStatus == 1 || report.exitStatus == 2 || report.exitStatus == 4,
                  "the exit status is 0, 1, 2 or 4", std::to_string(report.exitStatus));
    for (const std::string& line : report.lines)
        fuzz::require(showsAsItself(line), "a verdict shows as itself", fuzz::printable(line));

    // Whole lines of chat after some of the log's line endings (its own bytes kept), chosen by its bytes.
    std::uint32_t mix = 2166136261u;
    for (const std::uint8_t byte : log)
        mix = (mix ^ byte) * 16777619u;
    std::string noisy;
    std::size_t added = 0;
    std::size_t from = 0;
    for (std::size_t cut = log.find('\n'); cut != std::string_view::npos; cut = log.find('\n', from)) {
        noisy.append(log.substr(from, cut + 1 - from));
        from = cut + 1;
        for (std::uint32_t n = (mix >> (added % 24)) % 3; n > 0; --n) {
            noisy.append(chat[(mix + added * 7) % chat.size()]);
            noisy += '\n';
            ++added;
        }
    }
    noisy.append(log.substr(from));

    const roller::table::LogReport again = roller::table::verifyChatLog(noisy);
    fuzz::require(again.lines == report.lines, "chat between the lines changes no verdict",
                  "alone:" + printable(report.lines) + "\n  with chat:" + printable(again.lines));
    fuzz::require(again.exitStatus == report.exitStatus, "chat between the lines changes no exit status",
                  std::to_string(report.exitStatus) + " became " + std::to_string(again.exitStatus));
    roller::table::LogCounts counts = again.counts;
    fuzz::require(counts.passedOver == report.counts.passedOver + added, "each line of chat added is passed over",
                  std::to_string(added) + " added, " + std::to_string(counts.passedOver) + " passed over, "
                      + std::to_string(report.counts.passedOver) + " before");
    counts.passedOver = report.counts.passedOver;
    fuzz::require(counts == report.counts, "chat between the lines changes no count", printable(again.summary));

    // The log as a stream gives in pieces, each verdict printed as it comes.
    Trickle pieces(log, mix % 13 + 1);
    std::istream in(&pieces);
    std::vector<std::string> printed;
    const roller::table::LogReport streamed =
        roller::table::verifyChatStream(in, [&](const std::string& line) { printed.push_back(line); });
    fuzz::require(printed == report.lines && streamed.summary == report.summary
                      && streamed.exitStatus == report.exitStatus && streamed.counts == report.counts,
                  "the log from a stream gives what the whole log gives",
                  "whole:" + printable(report.lines) + "\n  streamed:" + printable(printed));
    return 0;
}
