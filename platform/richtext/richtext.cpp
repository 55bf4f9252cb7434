/*
 * Reads RTF in one pass over its bytes and appends the text and formats to a QTextDocument.
 * LoadRichText chooses between RTF and plain text, and ReadRtf empties the document before running
 * an RtfReader on it. The reader hands braces, control words and text bytes to their handlers, and
 * keeps the formats in force per group on a stack. Text waits in two buffers: bytes_ until it is
 * decoded in its code page, then run_ until the character format changes or the paragraph ends. A
 * paragraph break is likewise held back until more content follows it.
 */
#include "platform/richtext/richtext.h"

#include "platform/richtext/rtfcharacters.h"
#include "platform/richtext/rtfwords.h"

#include <QColor>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace krv {
namespace {

using namespace rtf;

// Deeper groups are read as if they were ignorable destinations: real documents nest a few
// dozen levels at most, and the state kept per group stays small.
constexpr std::size_t kMaxDepth = 100;
// A longer control word is no RTF word; it is read to its end and ignored.
constexpr std::size_t kMaxWordLength = 32;
// The font and colour tables keep their first entries only.
constexpr std::size_t kMaxTableEntries = 4096;
// The largest font size RTF writers produce, in half-points.
constexpr int kMaxHalfPoints = 3276;

// Only Text reaches the document. The two tables are read for their entries, and in Skipped even
// control words have no effect, apart from \bin, whose data must still be jumped over.
enum class Destination { Text, Skipped, FontTable, ColourTable };

// Equality decides whether new text may join the run being gathered. Colours stay table indices
// here and are looked up when the run is inserted.
struct CharFormat {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int halfPoints = 0; // 0: the document's own size
    int colour = -1;    // an index into the colour table; -1: the document's own colour
    int background = -1;
    bool operator==(const CharFormat&) const = default;
};

// Copied whole at an opening brace and put back at the closing one, so a change to any of these
// fields ends with its group. What has to outlast a group, such as the tables and the default
// font, is kept in the reader itself.
struct GroupState {
    Destination destination = Destination::Text;
    CharFormat chars;
    int font = -1; // -1: the document's default font (\deff)
    int unicodeSkip = 1;
    Qt::Alignment alignment; // empty: the document's own
};

// One pass over the bytes: every byte is looked at a bounded number of times, and the document
// grows at its end only.
class RtfReader {
public:
    // Keeps pointers into the bytes of rtf, which must therefore stay alive and unchanged until
    // read() returns.
    RtfReader(QTextDocument& document, const QByteArray& rtf)
        : cursor_(&document), p_(rtf.constData()), end_(rtf.constData() + rtf.size()) {}

    void read() {
        cursor_.beginEditBlock();
        while (p_ < end_) {
            const char c = *p_++;
            if (c == '{') {
                openGroup();
            } else if (c == '}') {
                if (closeGroup())
                    break;
            } else if (c == '\\') {
                controlSequence();
            } else if (c == '\r' || c == '\n') {
                continue;
            } else if (fallbackLeft_ > 0) {
                --fallbackLeft_;
            } else {
                textByte(uchar(c));
            }
        }
        finish();
        cursor_.endEditBlock();
    }

private:
    bool skipping() const { return overflow_ > 0 || state_.destination == Destination::Skipped; }
    bool inText() const { return !skipping() && state_.destination == Destination::Text; }

    void openGroup() {
        fallbackLeft_ = 0;
        if (overflow_ > 0 || stack_.size() >= kMaxDepth) {
            // Only counted, with no state saved, so that the matching closing braces can be told
            // from those of the groups kept on the stack.
            ++overflow_;
            return;
        }
        stack_.push_back(state_);
    }

    // True when the outermost group closes: the document ends there, in that group's state.
    bool closeGroup() {
        fallbackLeft_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return false;
        }
        if (stack_.empty())
            return false;
        // The last saved state is left on the stack on purpose: finish() needs the alignment that
        // was in force inside the outermost group.
        if (stack_.size() == 1)
            return true;
        state_ = stack_.back();
        stack_.pop_back();
        return false;
    }

    void controlSequence() {
        if (p_ == end_)
            return;
        if (!IsLetter(*p_)) {
            controlSymbol(*p_++);
            return;
        }
        const char* start = p_;
        while (p_ < end_ && IsLetter(*p_))
            ++p_;
        const std::string_view name(start, std::size_t(p_ - start));
        std::optional<int> parameter;
        // A minus belongs to the parameter only when a digit follows; otherwise it is left to be
        // read as text.
        const bool negative = p_ + 1 < end_ && *p_ == '-' && IsDigit(p_[1]);
        if (negative)
            ++p_;
        long long value = 0;
        while (p_ < end_ && IsDigit(*p_)) {
            // Capped at every digit, so an endless number can overflow neither value nor the int
            // made from it, negative or not.
            value = std::min<long long>(value * 10 + (*p_++ - '0'), INT_MAX);
            parameter = int(negative ? -value : value);
        }
        // One space ends the word and is part of it; a second one is text.
        if (p_ < end_ && *p_ == ' ')
            ++p_;
        const WordMeaning* meaning = name.size() <= kMaxWordLength ? FindWord(name) : nullptr;
        // Looked at before the fallback count and before skipping(), because the raw data may hold
        // braces or backslashes that would upset the nesting in any group. The jump stops at the
        // end of the bytes if the length given is too large.
        if (meaning && meaning->word == Word::Binary) {
            // Binary data is never text, neither shown nor read as RTF.
            p_ += std::min<qsizetype>(std::max(parameter.value_or(0), 0), end_ - p_);
            return;
        }
        // A control word counts as one fallback character, known or not, and is not carried out.
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        if (meaning && !skipping())
            controlWord(*meaning, parameter);
    }

    void controlSymbol(char c) {
        int byte = -1;
        // The digits are taken before the fallback test, so that a skipped escape takes them
        // along. \'fe gives 15 * 16 + 14 = 254, the letter ş in Windows-1254; with no hex digit,
        // byte stays -1 and nothing is added.
        if (c == '\'') {
            for (int digits = 0; digits < 2 && p_ < end_ && HexValue(*p_) >= 0; ++digits)
                byte = std::max(byte, 0) * 16 + HexValue(*p_++);
        }
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            textByte(uchar(c));
            break;
        case '\'':
            if (byte >= 0)
                textByte(uchar(byte));
            break;
        case '~':
            character(0x00A0);
            break;
        case '-':
            character(0x00AD);
            break;
        case '_':
            character(0x2011);
            break;
        // Drops the rest of this group, even when the word that follows is a known one; the
        // closing brace brings the former destination back.
        case '*':
            if (!skipping())
                state_.destination = Destination::Skipped;
            break;
        case '\r':
        case '\n':
            paragraph();
            break;
        default:
            break;
        }
    }

    void controlWord(const WordMeaning& meaning, std::optional<int> parameter) {
        // For the switches: \b alone turns bold on and \b0 turns it off.
        const bool on = parameter.value_or(1) != 0;
        CharFormat& chars = state_.chars;
        switch (meaning.word) {
        case Word::Skip:
            state_.destination = Destination::Skipped;
            break;
        case Word::FontTable:
            state_.destination = Destination::FontTable;
            break;
        case Word::ColourTable:
            state_.destination = Destination::ColourTable;
            colours_.clear();
            entry_.reset();
            break;
        case Word::AnsiCodePage:
            if (parameter && KnownCodePage(*parameter))
                documentCodePage_ = *parameter;
            break;
        case Word::DefaultFont:
            defaultFont_ = parameter.value_or(-1);
            break;
        // The same word names the entry being described inside the font table and selects a font
        // everywhere else.
        case Word::Font:
            if (state_.destination == Destination::FontTable)
                tableFont_ = parameter.value_or(-1);
            else
                state_.font = parameter.value_or(-1);
            break;
        // A charset without a code page of its own gives 0, which setFontCodePage ignores, so that
        // font falls back to the document's code page.
        case Word::Charset:
            if (parameter)
                setFontCodePage(CharsetCodePage(*parameter));
            break;
        case Word::FontCodePage:
            if (parameter && KnownCodePage(*parameter))
                setFontCodePage(*parameter);
            break;
        case Word::Red:
        case Word::Green:
        case Word::Blue:
            if (state_.destination == Destination::ColourTable) {
                // The colour comes into being with its first component. An entry that is only a
                // semicolon thus stays empty: in ";\red255\green0\blue0;" index 0 is the
                // document's own colour and index 1 is red.
                if (!entry_)
                    entry_ = QColor(0, 0, 0);
                const int level = std::clamp(parameter.value_or(0), 0, 255);
                if (meaning.word == Word::Red)
                    entry_->setRed(level);
                else if (meaning.word == Word::Green)
                    entry_->setGreen(level);
                else
                    entry_->setBlue(level);
            }
            break;
        case Word::Paragraph:
            paragraph();
            break;
        case Word::Character:
            character(meaning.value);
            break;
        case Word::Bold:
            chars.bold = on;
            break;
        case Word::Italic:
            chars.italic = on;
            break;
        case Word::Underline:
            chars.underline = on;
            break;
        case Word::UnderlineNone:
            chars.underline = false;
            break;
        case Word::Strike:
            chars.strike = on;
            break;
        case Word::Hidden:
            chars.hidden = on;
            break;
        case Word::FontSize:
            chars.halfPoints = std::clamp(parameter.value_or(0), 0, kMaxHalfPoints);
            break;
        case Word::Colour:
            chars.colour = parameter.value_or(0);
            break;
        case Word::Background:
            chars.background = parameter.value_or(0);
            break;
        case Word::Plain:
            chars = CharFormat();
            state_.font = -1;
            break;
        case Word::ParagraphDefaults:
            state_.alignment = {};
            break;
        case Word::Align:
            state_.alignment = Qt::Alignment(meaning.value);
            break;
        case Word::UnicodeSkip:
            state_.unicodeSkip = std::max(parameter.value_or(1), 0);
            break;
        case Word::Unicode:
            if (parameter) {
                // Writers give characters above 32767 as negative 16-bit numbers.
                const int code = *parameter < 0 ? *parameter + 65536 : *parameter;
                if (code >= 0 && code <= 0x10FFFF)
                    character(char32_t(code));
                fallbackLeft_ = state_.unicodeSkip;
            }
            break;
        case Word::Binary:
            break;
        }
    }

    void setFontCodePage(int codePage) {
        if (state_.destination != Destination::FontTable || tableFont_ < 0 || codePage == 0)
            return;
        // A full table takes no new fonts but still updates those it holds, so a \cpg after
        // \fcharset can replace the page.
        if (fontCodePages_.size() < qsizetype(kMaxTableEntries) ||
            fontCodePages_.contains(tableFont_))
            fontCodePages_.insert(tableFont_, codePage);
    }

    int codePage() const {
        const int font = state_.font >= 0 ? state_.font : defaultFont_;
        return fontCodePages_.value(font, documentCodePage_);
    }

    // A byte of text as written, raw or \'hh, in the current font's code page.
    void textByte(uchar byte) {
        if (skipping())
            return;
        if (state_.destination == Destination::ColourTable) {
            if (byte == ';') {
                if (colours_.size() < kMaxTableEntries)
                    colours_.push_back(entry_);
                entry_.reset();
            }
            return;
        }
        if (state_.destination != Destination::Text || state_.chars.hidden)
            return;
        if (byte == '\t') {
            character(u'\t');
            return;
        }
        if (byte < 0x20 || byte == 0x7F)
            return;
        beginText();
        const int page = codePage();
        // Bytes are gathered, not decoded singly, since a character may take two of them: \'82\'a0
        // in code page 932 is one letter. Those of another page are decoded first, as bytes_ holds
        // one page at a time.
        if (!bytes_.isEmpty() && page != bytesCodePage_)
            flushBytes();
        bytes_ += char(byte);
        bytesCodePage_ = page;
    }

    // A character that the document names itself (\uN, \tab, \emdash...).
    void character(char32_t c) {
        if (!inText() || state_.chars.hidden)
            return;
        beginText();
        // Bytes written earlier have to enter run_ first, or this character would overtake them.
        flushBytes();
        if (c > 0xFFFF) {
            run_ += QChar(QChar::highSurrogate(c));
            run_ += QChar(QChar::lowSurrogate(c));
        } else {
            run_ += QChar(char16_t(c));
        }
    }

    void paragraph() {
        if (!inText())
            return;
        flushRun();
        // A break still pending here means the paragraph now ending is empty, and it gets its
        // block: "a\par\par b" gives three paragraphs. The alignment is set only now because the
        // one in force at \par is the one that counts.
        if (pendingBreak_)
            breakParagraph();
        cursor_.setBlockFormat(blockFormat());
        // The break itself waits for what follows: the last \par of a document ends its last
        // paragraph and opens no empty one.
        pendingBreak_ = true;
    }

    void beginText() {
        if (pendingBreak_)
            breakParagraph();
        // The gathered run goes out in its old format before the new one is noted. When a break
        // was pending the run is already empty, since paragraph() flushes before it sets the flag.
        if (!(state_.chars == runFormat_)) {
            flushRun();
            runFormat_ = state_.chars;
        }
    }

    void breakParagraph() {
        cursor_.insertBlock(cursor_.blockFormat(), charFormat(state_.chars));
        pendingBreak_ = false;
    }

    void flushBytes() {
        if (bytes_.isEmpty())
            return;
        auto it = decoders_.find(bytesCodePage_);
        if (it == decoders_.end())
            it = decoders_
                     .try_emplace(bytesCodePage_, CodePageName(bytesCodePage_).constData(),
                                  QStringConverter::Flag::Stateless)
                     .first;
        run_ += it->second.decode(bytes_);
        bytes_.clear();
    }

    void flushRun() {
        flushBytes();
        if (run_.isEmpty())
            return;
        cursor_.insertText(Cleaned(run_), charFormat(runFormat_));
        run_.clear();
    }

    void finish() {
        flushRun();
        // Gives the last paragraph its alignment when no \par closed it; with a break pending,
        // paragraph() has already done so.
        if (!pendingBreak_)
            cursor_.setBlockFormat(blockFormat());
    }

    std::optional<QColor> colour(int index) const {
        if (index < 0 || std::size_t(index) >= colours_.size())
            return std::nullopt;
        return colours_[std::size_t(index)];
    }

    QTextCharFormat charFormat(const CharFormat& chars) const {
        // Only what is switched on is set, so the rest follows the document's defaults. Sizes are
        // half-points: \fs25 gives 12.5 points.
        QTextCharFormat format;
        if (chars.bold)
            format.setFontWeight(QFont::Bold);
        if (chars.italic)
            format.setFontItalic(true);
        if (chars.underline)
            format.setFontUnderline(true);
        if (chars.strike)
            format.setFontStrikeOut(true);
        if (chars.halfPoints > 0)
            format.setFontPointSize(chars.halfPoints / 2.0);
        if (const auto c = colour(chars.colour))
            format.setForeground(*c);
        if (const auto c = colour(chars.background))
            format.setBackground(*c);
        return format;
    }

    QTextBlockFormat blockFormat() const {
        QTextBlockFormat format;
        if (state_.alignment)
            format.setAlignment(state_.alignment);
        return format;
    }

    QTextCursor cursor_;
    const char* p_;
    const char* const end_;

    GroupState state_;
    std::vector<GroupState> stack_;
    int overflow_ = 0;     // groups opened below the deepest one kept
    int fallbackLeft_ = 0; // characters after \uN still to be skipped

    int documentCodePage_ = kSystemCodePage;
    int defaultFont_ = -1;
    int tableFont_ = -1; // the font the font table is describing
    QHash<int, int> fontCodePages_;
    std::vector<std::optional<QColor>> colours_; // no colour: the document's own
    std::optional<QColor> entry_;
    std::map<int, QStringDecoder> decoders_;

    CharFormat runFormat_;
    QString run_;
    QByteArray bytes_; // text bytes not yet decoded, all in bytesCodePage_
    int bytesCodePage_ = kSystemCodePage;
    bool pendingBreak_ = false;
};

} // namespace

bool IsRtfDocument(const QByteArray& stream) {
    return stream.startsWith("{\\rtf");
}

void ReadRtf(QTextDocument& document, const QByteArray& rtf) {
    const bool undo = document.isUndoRedoEnabled();
    // Loading is no step the user could undo, and switching undo off also empties the document's
    // undo history. The former setting returns at the end.
    document.setUndoRedoEnabled(false);
    document.clear();
    RtfReader(document, rtf).read();
    document.setUndoRedoEnabled(undo);
}

void LoadRichText(QTextDocument& document, const QString& message) {
    // The converted bytes serve only the test and the RTF reader. Plain text is taken from message
    // itself, so characters the code page cannot hold are not lost there.
    const QByteArray stream = ToSystemCodePage(message);
    if (IsRtfDocument(stream))
        ReadRtf(document, stream);
    else
        document.setPlainText(message);
}

} // namespace krv
