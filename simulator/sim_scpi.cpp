/*
 * Reads SCPI text piece by piece and knows no command itself. ReadScpiHeader turns a header into
 * upper-case words, ScpiHeaderIs compares those words with a pattern, and ReadScpiParameter
 * classifies one parameter. The comparisons ignore case because the text is first folded with
 * ScpiUpper, which touches only a to z and so does not depend on the locale. Neither reader skips
 * blanks: text must come trimmed, since a blank makes a header a syntax error and a number Bad.
 */
#include "simulator/sim_scpi.h"

#include <cmath>

#include "simulator/sim_text.h"

namespace vsim {

namespace {

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char &c : upper)
        c = ScpiUpper(c);
    return upper;
}

struct PatternNode {
    std::string shortForm;
    std::string longForm;
    bool optional;
};

// The short form is the run of characters before the first lower-case letter: "[SENSe]" loses its
// brackets and gives SENS, SENSE and optional. A pattern must have no empty node, because front()
// needs a character.
std::vector<PatternNode> PatternNodes(std::string_view pattern) {
    std::vector<PatternNode> nodes;
    for (std::string_view word : SplitScpi(pattern, ':')) {
        bool optional = word.front() == '[';
        if (optional)
            word = word.substr(1, word.size() - 2);
        std::string shortForm;
        for (char c : word) {
            if (ScpiUpper(c) != c)
                break;
            shortForm += c;
        }
        nodes.push_back({shortForm, UpperCase(word), optional});
    }
    return nodes;
}

// Matches by trying each way to use or skip the optional nodes; words left over when the pattern
// ends mean no match. For "[SENSe]:VOLTage:[DC]:RESolution" and the words VOLT, RES, the first
// node is skipped, VOLT matches, DC is skipped and RES uses up both lists.
bool NodesMatch(const std::vector<PatternNode> &nodes, size_t node, const std::vector<std::string> &words,
                size_t word) {
    if (node == nodes.size())
        return word == words.size();
    const PatternNode &n = nodes[node];
    bool here = word < words.size() && (words[word] == n.shortForm || words[word] == n.longForm) &&
                NodesMatch(nodes, node + 1, words, word + 1);
    return here || (n.optional && NodesMatch(nodes, node + 1, words, word));
}

bool IsHeaderCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool KeywordIs(const std::string &upper, const char *shortForm, const char *longForm) {
    return upper == shortForm || upper == longForm;
}

}  // namespace

bool IsScpiBlank(char c) { return c == ' ' || c == '\t'; }

char ScpiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && IsScpiBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsScpiBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Gives at least one part, an empty one for empty text. The parts point into text, which must
// outlive them.
std::vector<std::string_view> SplitScpi(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// Writes *header only when the answer is Valid. The marks come off before the split, so "?", "*"
// and ":" alone each leave one empty word and are Syntax.
ScpiHeaderKind ReadScpiHeader(std::string_view text, ScpiHeader *header) {
    ScpiHeader read;
    read.query = !text.empty() && text.back() == '?';
    if (read.query)
        text.remove_suffix(1);
    read.common = !text.empty() && text.front() == '*';
    if (read.common || (!text.empty() && text.front() == ':'))
        text.remove_prefix(1);
    // A common header is one word: "*IDN:X" is no header at all.
    std::vector<std::string_view> words = read.common ? std::vector<std::string_view>{text} : SplitScpi(text, ':');
    for (std::string_view word : words) {
        if (word.empty())
            return ScpiHeaderKind::Syntax;
        for (char c : word) {
            if (!IsHeaderCharacter(c))
                return ScpiHeaderKind::Syntax;
        }
        read.words.push_back(UpperCase(word));
    }
    *header = read;
    return ScpiHeaderKind::Valid;
}

bool ScpiHeaderIs(const ScpiHeader &header, const char *pattern) {
    bool common = pattern[0] == '*';
    if (common != header.common)
        return false;
    // A common pattern is compared as it stands, so it must be written in upper case.
    if (common)
        return header.words.size() == 1 && header.words[0] == pattern + 1;
    return NodesMatch(PatternNodes(pattern), 0, header.words, 0);
}

ScpiParameter ReadScpiParameter(std::string_view text, double *value) {
    std::string upper = UpperCase(text);
    if (KeywordIs(upper, "MIN", "MINIMUM"))
        return ScpiParameter::Minimum;
    if (KeywordIs(upper, "MAX", "MAXIMUM"))
        return ScpiParameter::Maximum;
    if (KeywordIs(upper, "DEF", "DEFAULT"))
        return ScpiParameter::Default;
    size_t at = 0;
    auto digits = [&] {
        size_t start = at;
        while (at < upper.size() && upper[at] >= '0' && upper[at] <= '9')
            at++;
        return at - start;
    };
    if (at < upper.size() && (upper[at] == '+' || upper[at] == '-'))
        at++;
    // Digits on both sides of the point count together: "5." and ".5" pass, while "." and "+" have
    // none and are Bad.
    size_t mantissa = digits();
    if (at < upper.size() && upper[at] == '.') {
        at++;
        mantissa += digits();
    }
    if (mantissa == 0)
        return ScpiParameter::Bad;
    if (at < upper.size() && upper[at] == 'E') {
        at++;
        if (at < upper.size() && (upper[at] == '+' || upper[at] == '-'))
            at++;
        if (digits() == 0)
            return ScpiParameter::Bad;
    }
    if (at != upper.size())
        return ScpiParameter::Bad;
    // The '+' goes, so that ParseDouble gets a text starting with a digit, a point or a minus.
    std::string_view number = upper;
    if (number.front() == '+')
        number.remove_prefix(1);
    // Well formed yet beyond a double: 1E999.
    if (!ParseDouble(number, value) || !std::isfinite(*value))
        return ScpiParameter::OutOfRange;
    return ScpiParameter::Number;
}

}  // namespace vsim
