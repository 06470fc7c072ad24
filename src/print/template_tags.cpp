/*
 * Turns a Mustache template into a flat list of tags in one left-to-right pass, then follows the
 * renderer along that list to measure the output while it grows. ScanTemplateTags joins the start
 * and end of a section through partner indices, and ExpansionFollower uses those links to skip
 * hidden sections and to rewind for another pass. Both work with textBefore, a running count of
 * bytes outside tags, so the text between two tags is a subtraction. The follower relies on
 * resolved, entered and left arriving in the renderer's order, with finished last.
 */
#include "template_tags.h"

#include <algorithm>
#include <cctype>

#include <kainjow/mustache.hpp>

namespace ovilar {

namespace {

using kainjow::mustache::trim;

const std::string kBraceBegin = "{{";
const std::string kBraceEnd = "}}";
const std::string kUnescapedEnd = "}}}";

// A delimiter change "=<% %>=" as the renderer reads it; false when the renderer refuses it.
bool readDelimiters(const std::string& contents, std::string& begin, std::string& end) {
    // Five characters are the least that fit, as in "=a b="; the leading '=' was checked by the
    // caller.
    if (contents.size() < 5 || contents.back() != '=')
        return false;
    const std::string inner = trim(contents.substr(1, contents.size() - 2));
    const size_t space = inner.find(' ');
    if (space == std::string::npos)
        return false;
    // inner is trimmed, so something follows its first space and second is a valid position. "=<%
    // %>=" gives inner "<% %>", space 2 and second 3; a third word would stay in newEnd and be
    // refused for its blank.
    const size_t second = inner.find_first_not_of(' ', space + 1);
    const std::string newBegin = inner.substr(0, space);
    const std::string newEnd = inner.substr(second);
    const auto valid = [](const std::string& delimiter) {
        return std::none_of(delimiter.begin(), delimiter.end(),
                            [](char c) { return c == '=' || std::isspace(c); });
    };
    if (!valid(newBegin) || !valid(newEnd))
        return false;
    begin = newBegin;
    end = newEnd;
    return true;
}

// The kind and name of a tag from its trimmed contents.
void classify(const std::string& contents, bool unescaped, TemplateTag& tag) {
    using Kind = TemplateTag::Kind;
    // Triple braces take no marker: {{{#x}}} is a value named "#x". Empty contents must leave here
    // too, before front() reads a character.
    if (unescaped || contents.empty()) {
        tag.kind = Kind::Value;
        tag.name = contents;
        return;
    }
    switch (contents.front()) {
        case '#':
            tag.kind = Kind::Section;
            break;
        case '^':
            tag.kind = Kind::InvertedSection;
            break;
        case '/':
            tag.kind = Kind::SectionEnd;
            break;
        case '&':
            tag.kind = Kind::Value;
            break;
        case '>':
        case '!':
            tag.kind = Kind::Other;
            break;
        default:
            tag.kind = Kind::Value;
            tag.name = contents;
            return;
    }
    tag.name = trim(contents.substr(1));
}

}  // namespace

TemplateTags ScanTemplateTags(const std::string& utf8, int maxDepth) {
    TemplateTags result;
    std::string begin = kBraceBegin;
    std::string end = kBraceEnd;
    std::vector<int> open;
    size_t tagBytes = 0;
    size_t position = 0;
    int line = 1;
    // Newlines are counted from the previous tag's start to this one, so the text is not recounted
    // from the top for each tag.
    size_t lineCounted = 0;
    while (true) {
        const size_t start = utf8.find(begin, position);
        if (start == std::string::npos)
            break;
        // "{{{name}}}" prints a value unescaped, as long as the delimiters are braces.
        const bool braces = begin == kBraceBegin && end == kBraceEnd;
        size_t contents = start + begin.size();
        const bool unescaped = braces && contents < utf8.size() && utf8[contents] == '{';
        const std::string& closing = unescaped ? kUnescapedEnd : end;
        if (unescaped)
            ++contents;
        const size_t stop = utf8.find(closing, contents);
        if (stop == std::string::npos)
            break;  // an unclosed tag: the renderer reports it
        line += int(std::count(utf8.begin() + std::ptrdiff_t(lineCounted),
                               utf8.begin() + std::ptrdiff_t(start), '\n'));
        lineCounted = start;

        TemplateTag tag;
        // In "ab{{x}}cd{{y}}" the first tag starts at 2 and takes 5 bytes; the second starts at 9,
        // so its textBefore is 9 - 5 = 4.
        tag.textBefore = start - tagBytes;
        tag.line = line;
        // closing can be a reference to end itself, so its size is taken before readDelimiters
        // replaces end.
        position = stop + closing.size();
        tagBytes += position - start;
        const std::string text = trim(utf8.substr(contents, stop - contents));
        if (!unescaped && !text.empty() && text.front() == '=') {
            if (!readDelimiters(text, begin, end))
                break;  // the renderer reports it
            tag.kind = TemplateTag::Kind::Other;
        } else {
            classify(text, unescaped, tag);
        }

        const int index = int(result.tags.size());
        if (tag.kind == TemplateTag::Kind::Section ||
            tag.kind == TemplateTag::Kind::InvertedSection) {
            open.push_back(index);
            // With maxDepth 2 the third section open at once ends the scan; textBytes is then left
            // at 0.
            if (int(open.size()) > maxDepth) {
                result.tooDeepLine = tag.line;
                result.tags.push_back(std::move(tag));
                return result;
            }
        } else if (tag.kind == TemplateTag::Kind::SectionEnd) {
            if (open.empty())
                break;  // an end without a start: the renderer reports it
            // The end belongs to the innermost open section; both entries get the other's index,
            // which for this tag is the slot it takes in the push below.
            tag.partner = open.back();
            result.tags[size_t(open.back())].partner = index;
            open.pop_back();
        }
        result.tags.push_back(std::move(tag));
    }
    result.textBytes = utf8.size() - tagBytes;
    return result;
}

// ---------------------------------------------------------------------------------------------

ExpansionFollower::ExpansionFollower(const TemplateTags& tags, size_t maxBytes, size_t maxSteps)
    : tags_(tags), maxBytes_(maxBytes), maxSteps_(maxSteps) {}

void ExpansionFollower::resolved(bool truthy, size_t textBytes) {
    if (stopped_)
        return;
    // A look-up after a finished pass means that no further pass follows, so the section is closed
    // before the next tag is sought.
    closeFinishedSection();
    ++steps_;
    // Only names are looked up: ends, comments and delimiter changes are passed over.
    size_t index = next_;
    while (index < tags_.tags.size() && (tags_.tags[index].kind == TemplateTag::Kind::SectionEnd ||
                                         tags_.tags[index].kind == TemplateTag::Kind::Other))
        ++index;
    if (index < tags_.tags.size()) {
        moveTo(int(index));
        const TemplateTag& tag = tags_.tags[index];
        switch (tag.kind) {
            case TemplateTag::Kind::Value:
                bytes_ += textBytes;
                break;
            case TemplateTag::Kind::Section:
                if (truthy)
                    open_.push_back({int(index), false});
                else
                    skipSection(tag);
                break;
            case TemplateTag::Kind::InvertedSection:
                // A shown inverted section is one pass: the renderer pushes the (false) value
                // and pops it like any section's, so it is followed like one.
                if (truthy)
                    skipSection(tag);
                else
                    open_.push_back({int(index), false});
                break;
            default:
                break;
        }
    }
    checkLimits();
}

void ExpansionFollower::entered() {
    if (stopped_ || open_.empty())
        return;
    OpenSection& section = open_.back();
    if (section.passEnded) {  // the next pass starts again after the section's start
        section.passEnded = false;
        // Rewinding the cursor makes the section's text count again: with textBefore 5 at the
        // start and 15 at the end, three passes add 30 bytes.
        textCursor_ = tags_.tags[size_t(section.tag)].textBefore;
        next_ = size_t(section.tag) + 1;
    }
    ++steps_;
    checkLimits();
}

void ExpansionFollower::left() noexcept {
    if (stopped_)
        return;
    // If an inner section has just ended its last pass, this call is for the one around it, so the
    // inner one goes first.
    closeFinishedSection();
    if (open_.empty())
        return;
    OpenSection& section = open_.back();
    // -1 when the scan stopped before reaching the section's end; the position then stays where it
    // is.
    const int end = tags_.tags[size_t(section.tag)].partner;
    if (end >= 0)
        moveTo(end);
    section.passEnded = true;
    // The limit is reported at the next step, with the section whose text passed it.
    if (bytes_ > maxBytes_ && overLine_ == 0)
        overLine_ = tags_.tags[size_t(section.tag)].line;
}

void ExpansionFollower::finished() {
    if (tags_.textBytes > textCursor_)
        bytes_ += tags_.textBytes - textCursor_;
    textCursor_ = tags_.textBytes;
    checkLimits();
}

void ExpansionFollower::closeFinishedSection() {
    if (!open_.empty() && open_.back().passEnded)
        open_.pop_back();
}

void ExpansionFollower::moveTo(int index) {
    // textBefore and the cursor are unsigned, so the subtraction is made only when the tag lies
    // ahead.
    const TemplateTag& tag = tags_.tags[size_t(index)];
    if (tag.textBefore > textCursor_)
        bytes_ += tag.textBefore - textCursor_;
    textCursor_ = tag.textBefore;
    next_ = size_t(index) + 1;
    lastTag_ = index;
}

void ExpansionFollower::skipSection(const TemplateTag& start) {
    if (start.partner < 0)
        return;
    const TemplateTag& end = tags_.tags[size_t(start.partner)];
    textCursor_ = end.textBefore;
    next_ = size_t(start.partner) + 1;
}

int ExpansionFollower::currentLine() const {
    // The innermost section being repeated, else the tag reached last.
    if (overLine_ > 0)
        return overLine_;
    if (!open_.empty())
        return tags_.tags[size_t(open_.back().tag)].line;
    return lastTag_ >= 0 ? tags_.tags[size_t(lastTag_)].line : 1;
}

void ExpansionFollower::checkLimits() {
    // stopped_ is set before the throw, so calls of left while the renderer unwinds return at
    // once. Reaching a limit exactly is still allowed. The message shows whole megabytes: 5 * 1024
    // * 1024 bytes print as 5.
    if (bytes_ > maxBytes_) {
        stopped_ = true;
        throw ExpansionLimitExceeded{
            QStringLiteral("Fehler in der Formularvorlage, Zeile %1: Der Ausdruck wird hier "
                           "größer als %2 MB; werden Abschnitte zu oft ineinander wiederholt?")
                .arg(currentLine())
                .arg(maxBytes_ / (1024 * 1024))};
    }
    if (steps_ > maxSteps_) {
        stopped_ = true;
        throw ExpansionLimitExceeded{
            QStringLiteral("Fehler in der Formularvorlage, Zeile %1: Abschnitte werden hier zu "
                           "oft wiederholt (mehr als %2 Durchläufe und Marken).")
                .arg(currentLine())
                .arg(maxSteps_)};
    }
}

}  // namespace ovilar
