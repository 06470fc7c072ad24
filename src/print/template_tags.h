#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace ovilar {

// The tags of a Mustache template, found the way the renderer (kainjow) finds them, and a
// follower that keeps pace with the renderer while it expands the template. Together they hold
// the limits of an expansion: the renderer recurses once per nested section, so nesting is
// checked on the flat list of tags before the renderer parses anything; the output grows with
// every repetition of a section, so it is measured while it grows and the expansion stops at the
// first step beyond a limit.

struct TemplateTag {
    enum class Kind {
        Value,            // {{name}}, {{{name}}}, {{& name}}
        Section,          // {{#name}}
        InvertedSection,  // {{^name}}
        SectionEnd,       // {{/name}}
        Other,            // comments, partials, delimiter changes: nothing to look up
    };
    Kind kind = Kind::Other;
    std::string name;
    size_t textBefore = 0;  // template bytes outside tags before this tag
    int line = 1;
    int partner = -1;  // the matching end of a section, the matching start of an end
};

struct TemplateTags {
    std::vector<TemplateTag> tags;
    size_t textBytes = 0;  // template bytes outside tags
    // The line of the first section that opens more than the allowed depth; 0 when none does.
    // The list ends with that section.
    int tooDeepLine = 0;
};

// The tags of `utf8` up to its end, its first syntax error (which the renderer reports) or its
// first section nested deeper than `maxDepth`.
TemplateTags ScanTemplateTags(const std::string& utf8, int maxDepth);

// Thrown by ExpansionFollower when the expansion goes beyond a limit.
struct ExpansionLimitExceeded {
    QString message;
};

// Follows the renderer through the scanned tags: each look-up of a name, each pass through a
// section and its end. It counts the bytes the expansion has produced so far (template text and
// values; at most a few blanks more than the result, since lines that hold only section tags are
// dropped later) and the steps taken, and throws ExpansionLimitExceeded as soon as either passes
// its limit.
class ExpansionFollower {
public:
    ExpansionFollower(const TemplateTags& tags, size_t maxBytes, size_t maxSteps);

    // The renderer looked up the next tag's name and got a value: `truthy` when a section shows
    // for it (it is neither false nor an empty list), `textBytes` the text it prints as a value.
    void resolved(bool truthy, size_t textBytes);
    // A pass through the current section begins.
    void entered();
    // A pass through the current section ended. Never throws: the renderer calls it while it
    // unwinds.
    void left() noexcept;

    // The renderer is done: the template text after the last tag counts too.
    void finished();

private:
    struct OpenSection {
        int tag;
        bool passEnded;  // a pass ended: the next event is another pass or the section is done
    };
    void closeFinishedSection();
    void moveTo(int tag);  // counts the template text up to the tag, passes over it
    void skipSection(const TemplateTag& start);  // goes on after its end, counting nothing
    void checkLimits();
    int currentLine() const;

    const TemplateTags& tags_;
    const size_t maxBytes_;
    const size_t maxSteps_;
    size_t next_ = 0;        // the first tag the renderer has not reached
    size_t textCursor_ = 0;  // template text bytes counted so far
    size_t bytes_ = 0;
    size_t steps_ = 0;
    int lastTag_ = -1;
    int overLine_ = 0;  // the section whose pass went beyond the byte limit
    std::vector<OpenSection> open_;
    bool stopped_ = false;
};

}  // namespace ovilar
