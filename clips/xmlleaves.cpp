#include "clips/xmlleaves.h"

#include <QTextCodec>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// What each byte may be in a name: 1 its start, 2 further on. Bytes of characters beyond ASCII
// are taken as both, as a reader of names (not of character classes) may.
constexpr std::array<unsigned char, 256> kNameBytes = [] {
    std::array<unsigned char, 256> bytes{};
    for (int c = 0; c < 256; ++c) {
        const bool start = c == ':' || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
        const bool further = start || c == '-' || c == '.' || (c >= '0' && c <= '9');
        bytes[size_t(c)] = (start ? 1 : 0) | (further ? 2 : 0);
    }
    return bytes;
}();
bool isNameStart(unsigned char c) { return kNameBytes[c] & 1; }
bool isNameChar(unsigned char c) { return kNameBytes[c] & 2; }

// The document as UTF-8: a UTF-16 one (by its byte-order mark) or one that declares another
// encoding is decoded first; false where the declared encoding is unknown.
bool asUtf8(QByteArray& xml, QString& why)
{
    if (xml.startsWith("\xef\xbb\xbf"))
        xml.remove(0, 3);
    if (xml.startsWith("\xff\xfe") || xml.startsWith("\xfe\xff")) {
        xml = QTextCodec::codecForUtfText(xml)->toUnicode(xml).toUtf8();
        return true;
    }
    if (!xml.startsWith("<?xml"))
        return true;
    const int end = xml.indexOf("?>");
    const QByteArray declaration = xml.left(end < 0 ? 0 : end);
    const int at = declaration.indexOf("encoding");
    if (at < 0)
        return true;
    int quote = at;
    while (quote < declaration.size() && declaration[quote] != '"' && declaration[quote] != '\'')
        ++quote;
    const int close = quote < declaration.size() ? declaration.indexOf(declaration[quote], quote + 1) : -1;
    if (close < 0)
        return true;
    const QByteArray name = declaration.mid(quote + 1, close - quote - 1).toUpper();
    if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name == "ASCII")
        return true;
    QTextCodec* codec = QTextCodec::codecForName(name);
    if (!codec) {
        why = QStringLiteral("the encoding \"%1\" is not known").arg(QString::fromLatin1(name));
        return false;
    }
    xml = codec->toUnicode(xml).toUtf8();
    return true;
}

class Walk {
public:
    Walk(const char* xml, int size, const XmlWanted* wanted, int count, XmlLeaves& leaves)
        : d_(xml), n_(size), wanted_(wanted), leaves_(leaves)
    {
        // The wanted elements by parent, each parent's children side by side: a lookup goes
        // through one parent's, by a key that tells most apart at one comparison.
        first_.assign(size_t(count) + 2, 0);
        for (int i = 0; i < count; ++i)
            ++first_[size_t(wanted[i].parent + 2)];
        for (size_t p = 1; p < first_.size(); ++p)
            first_[p] += first_[p - 1];
        children_.resize(size_t(count));
        std::vector<int> placed(first_.begin(), first_.end() - 1);
        for (int i = 0; i < count; ++i) {
            const XmlWanted& element = wanted[i];
            children_[size_t(placed[size_t(element.parent + 1)]++)]
                = {keyOf(element.parent, element.name.data(), int(element.name.size())), i};
        }
    }

    Result<void> run()
    {
        while (at_ < n_ && why_.isEmpty()) {
            const char after = at_ + 1 < n_ ? d_[at_ + 1] : 0;
            if (d_[at_] != '<')
                text();
            else if (after == '/')
                endTag();
            else if (after == '?')
                skipPast("?>", QStringLiteral("a processing instruction is not closed"));
            else if (after != '!')
                startTag();
            else if (startsWith("<!--"))
                skipPast("-->", QStringLiteral("a comment is not closed"));
            else if (startsWith("<![CDATA["))
                cdata();
            else
                doctype();
        }
        if (!why_.isEmpty())
            return failAt(whyAt_, why_);
        if (!open_.empty())
            return failAt(n_, QStringLiteral("the document ends before <%1> is closed").arg(nameText(open_.back())));
        if (!rootSeen_)
            return failAt(n_, QStringLiteral("the document has no element"));
        return {};
    }

private:
    // A wanted element whose children are looked up, a wanted leaf, or any other (one inside a
    // leaf among them).
    enum class Kind { Wanted, Leaf, Other };
    struct Element {
        int name;
        int length;
        int wanted; // its index in the table, -1 where it is not wanted
        Kind kind;
    };

    // The open elements, in an array that only grows: opening one costs no call.
    class Stack {
    public:
        bool empty() const { return size_ == 0; }
        const Element& back() const { return items_[size_t(size_ - 1)]; }
        void push_back(const Element& element)
        {
            if (size_ == int(items_.size()))
                items_.resize(items_.size() * 2 + 16);
            items_[size_t(size_++)] = element;
        }
        void pop_back() { --size_; }

    private:
        std::vector<Element> items_;
        int size_ = 0;
    };

    bool startsWith(const char* text) const
    {
        const int length = int(std::strlen(text));
        return at_ + length <= n_ && std::memcmp(d_ + at_, text, size_t(length)) == 0;
    }
    int find(const char* text, int from) const
    {
        const int length = int(std::strlen(text));
        for (const char* at = d_ + from; (at = static_cast<const char*>(std::memchr(at, text[0], size_t(d_ + n_ - at)))); ++at) {
            if (at + length <= d_ + n_ && std::memcmp(at, text, size_t(length)) == 0)
                return int(at - d_);
        }
        return -1;
    }
    // The next `c` from `from`, or `end` where there is none before it.
    int next(char c, int from, int end) const
    {
        const void* found = std::memchr(d_ + from, c, size_t(end - from));
        return found ? int(static_cast<const char*>(found) - d_) : end;
    }
    void fail(const QString& why)
    {
        if (why_.isEmpty()) {
            why_ = why;
            whyAt_ = at_;
        }
    }
    Result<void> failAt(int at, const QString& why) const
    {
        int line = 1;
        for (int i = 0; i < at && i < n_; ++i)
            line += d_[i] == '\n';
        return Failure{FailureKind::Malformed, QStringLiteral("line %1: %2").arg(line).arg(why)};
    }
    QString nameText(const Element& element) const { return QString::fromUtf8(d_ + element.name, element.length); }
    bool collecting() const { return !open_.empty() && open_.back().kind == Kind::Leaf; }

    // Text as XML hands it on: every line break a line feed ("\r\n" and a lone "\r" alike).
    void appendText(int begin, int end)
    {
        for (int i = begin; i < end;) {
            const int cr = next('\r', i, end);
            leafText_.append(d_ + i, cr - i);
            if (cr == end)
                return;
            leafText_ += '\n';
            i = cr + 1 < end && d_[cr + 1] == '\n' ? cr + 2 : cr + 1;
        }
    }

    void skipPast(const char* end, const QString& why)
    {
        const int found = find(end, at_ + 2);
        if (found < 0) {
            fail(why);
            return;
        }
        at_ = found + int(std::strlen(end));
    }

    // Character data up to the next tag, its references checked, and decoded where it is wanted.
    void text()
    {
        const int begin = at_;
        // One pass finds the run's end and whether it holds a reference or a carriage return:
        // most hold neither, and are taken whole.
        bool plain = true;
        int end = begin;
        for (; end < n_ && d_[end] != '<'; ++end)
            plain = plain && d_[end] != '&' && d_[end] != '\r';
        at_ = end;
        if (open_.empty()) {
            for (int i = begin; i < at_; ++i) {
                if (!isSpace(d_[i])) {
                    at_ = i;
                    fail(rootSeen_ ? QStringLiteral("text after the root element")
                                   : QStringLiteral("text before the root element"));
                    return;
                }
            }
            return;
        }
        if (plain) {
            if (collecting())
                leafText_.append(d_ + begin, end - begin);
            return;
        }
        for (int i = begin; i < at_;) {
            const int amp = next('&', i, at_);
            if (collecting())
                appendText(i, amp);
            if (amp == at_)
                return;
            const int semicolon = next(';', amp, at_);
            if (semicolon == at_) {
                at_ = amp;
                fail(QStringLiteral("an '&' that starts no reference"));
                return;
            }
            if (!reference(QByteArray::fromRawData(d_ + amp + 1, semicolon - amp - 1))) {
                at_ = amp;
                fail(QStringLiteral("the entity \"%1\" is not declared").arg(QString::fromUtf8(d_ + amp, semicolon - amp + 1)));
                return;
            }
            i = semicolon + 1;
        }
    }

    // One entity or character reference, its character added to a wanted text.
    bool reference(const QByteArray& name)
    {
        uint code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name.startsWith('#')) {
            bool ok = false;
            code = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            const bool allowed = code == 0x9 || code == 0xa || code == 0xd || (code >= 0x20 && code <= 0xd7ff)
                || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
            if (!ok || !allowed)
                return false;
        } else {
            return false;
        }
        if (collecting())
            leafText_ += QString::fromUcs4(&code, 1).toUtf8();
        return true;
    }

    void cdata()
    {
        if (open_.empty()) {
            fail(QStringLiteral("CDATA outside the root element"));
            return;
        }
        const int begin = at_ + 9;
        const int end = find("]]>", begin);
        if (end < 0) {
            fail(QStringLiteral("a CDATA section is not closed"));
            return;
        }
        if (collecting())
            appendText(begin, end);
        at_ = end + 3;
    }

    // A document type declaration, before the root, its internal subset skipped whole.
    void doctype()
    {
        if (rootSeen_ || !open_.empty()) {
            fail(QStringLiteral("a declaration inside the document"));
            return;
        }
        int depth = 0;
        char quote = 0;
        for (int i = at_ + 2; i < n_; ++i) {
            const char c = d_[i];
            if (quote) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if (c == '>' && depth <= 0) {
                at_ = i + 1;
                return;
            }
        }
        fail(QStringLiteral("a declaration is not closed"));
    }

    // A name at the current place; its length, 0 where none starts there.
    int name() const
    {
        if (at_ >= n_ || !isNameStart(static_cast<unsigned char>(d_[at_])))
            return 0;
        int end = at_ + 1;
        while (end < n_ && isNameChar(static_cast<unsigned char>(d_[end])))
            ++end;
        return end - at_;
    }
    void skipSpaces()
    {
        while (at_ < n_ && isSpace(d_[at_]))
            ++at_;
    }

    void startTag()
    {
        ++at_;
        const int begin = at_;
        const int length = name();
        if (length == 0) {
            fail(QStringLiteral("a '<' that starts no element"));
            return;
        }
        if (open_.empty() && rootSeen_) {
            fail(QStringLiteral("a second root element"));
            return;
        }
        at_ += length;
        if (!attributes())
            return;
        const bool empty = d_[at_] == '/';
        at_ += empty ? 2 : 1;
        rootSeen_ = true;
        open(begin, length);
        if (empty)
            close();
    }

    // The attributes up to the tag's end, left at its '/' or '>'.
    bool attributes()
    {
        for (;;) {
            const int before = at_;
            skipSpaces();
            if (at_ >= n_) {
                fail(QStringLiteral("a tag is not closed"));
                return false;
            }
            if (d_[at_] == '>' || (d_[at_] == '/' && at_ + 1 < n_ && d_[at_ + 1] == '>'))
                return true;
            const int length = name();
            if (length == 0 || at_ == before) {
                fail(QStringLiteral("a tag holds what is no attribute"));
                return false;
            }
            at_ += length;
            skipSpaces();
            if (at_ >= n_ || d_[at_] != '=') {
                fail(QStringLiteral("an attribute without a value"));
                return false;
            }
            ++at_;
            skipSpaces();
            if (at_ >= n_ || (d_[at_] != '"' && d_[at_] != '\'')) {
                fail(QStringLiteral("an attribute value without quotes"));
                return false;
            }
            const char quote = d_[at_];
            int end = at_ + 1;
            while (end < n_ && d_[end] != quote && d_[end] != '<')
                ++end;
            if (end >= n_ || d_[end] != quote) {
                fail(QStringLiteral("an attribute value is not closed"));
                return false;
            }
            at_ = end + 1;
        }
    }

    void endTag()
    {
        at_ += 2;
        const int begin = at_;
        const bool closesOpen = closesOpenName();
        const int length = closesOpen ? open_.back().length : name();
        at_ += length;
        skipSpaces();
        if (length == 0 || at_ >= n_ || d_[at_] != '>') {
            fail(QStringLiteral("an end tag is not closed"));
            return;
        }
        if (!closesOpen) {
            at_ = begin;
            fail(open_.empty()
                     ? QStringLiteral("an end tag with no element open")
                     : QStringLiteral("</%1> closes <%2>").arg(QString::fromUtf8(d_ + begin, length), nameText(open_.back())));
            return;
        }
        ++at_;
        close();
    }

    // Whether the open element's name is written here, whole: most end tags are, and the name
    // need not be read again.
    bool closesOpenName() const
    {
        if (open_.empty())
            return false;
        const Element& open = open_.back();
        if (at_ + open.length >= n_ || isNameChar(static_cast<unsigned char>(d_[at_ + open.length])))
            return false;
        // Names are short: compared here rather than by a call.
        for (int i = 0; i < open.length; ++i) {
            if (d_[at_ + i] != d_[open.name + i])
                return false;
        }
        return true;
    }

    // The wanted element among those whose parent is `parent` with the name at `begin`, or -1.
    int wantedChild(int parent, int begin, int length) const
    {
        const quint32 key = keyOf(parent, d_ + begin, length);
        for (int c = first_[size_t(parent + 1)]; c < first_[size_t(parent + 2)]; ++c) {
            if (children_[size_t(c)].key != key)
                continue;
            const int i = children_[size_t(c)].element;
            const std::string_view name = wanted_[i].name;
            // The key holds the length only to a byte.
            if (int(name.size()) != length)
                continue;
            int at = 0;
            while (at < length && upper(d_[begin + at]) == name[size_t(at)])
                ++at;
            if (at == length)
                return i;
        }
        return -1;
    }
    static char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
    // The parent, the length and the first and last letters.
    static quint32 keyOf(int parent, const char* name, int length)
    {
        return quint32(quint8(parent + 1)) | quint32(quint8(length)) << 8 | quint32(quint8(upper(name[0]))) << 16
            | quint32(quint8(upper(name[length - 1]))) << 24;
    }

    void open(int begin, int length)
    {
        const bool lookedInto = open_.empty() || open_.back().kind == Kind::Wanted;
        const int found = lookedInto ? wantedChild(open_.empty() ? -1 : open_.back().wanted, begin, length) : -1;
        if (found < 0) {
            open_.push_back({begin, length, -1, Kind::Other});
            return;
        }
        const bool leaf = wanted_[found].leaf;
        open_.push_back({begin, length, found, leaf ? Kind::Leaf : Kind::Wanted});
        // Truncated, not cleared: the buffer is kept for the next text.
        if (leaf)
            leafText_.truncate(0);
        else
            leaves_.opens(found);
    }

    void close()
    {
        const Element element = open_.back();
        open_.pop_back();
        if (element.kind == Kind::Leaf)
            leaves_.leaf(element.wanted, leafText_);
        else if (element.kind == Kind::Wanted)
            leaves_.closes(element.wanted);
    }

    const char* d_;
    int n_;
    const XmlWanted* wanted_;
    struct Child {
        quint32 key;
        int element;
    };
    std::vector<Child> children_;
    std::vector<int> first_; // where the children of parent p begin in `children_`: at p + 1
    int at_ = 0;
    XmlLeaves& leaves_;
    QByteArray leafText_;
    Stack open_;
    bool rootSeen_ = false;
    QString why_;
    int whyAt_ = 0;
};

} // namespace

std::string_view xmlTrimmed(const QByteArray& utf8)
{
    // The ASCII white space a string's trimming takes off.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const char* begin = utf8.constData();
    const char* end = begin + utf8.size();
    while (begin < end && space(*begin))
        ++begin;
    while (end > begin && space(end[-1]))
        --end;
    return {begin, size_t(end - begin)};
}

// Most texts are ASCII, which needs no decoder. A NUL byte is no character: XML readers pass
// over it. A byte-order mark inside a text is a character like any other.
QString xmlText(const QByteArray& utf8)
{
    const std::string_view text = xmlTrimmed(utf8);
    if (std::all_of(text.begin(), text.end(), [](char c) { return c > 0; }))
        return QString::fromLatin1(text.data(), int(text.size()));
    QTextCodec::ConverterState keepMarks(QTextCodec::IgnoreHeader);
    static QTextCodec* const decoder = QTextCodec::codecForMib(106);
    QString characters = decoder->toUnicode(text.data(), int(text.size()), &keepMarks);
    return characters.remove(QChar(0)).trimmed();
}

Result<void> readXmlLeaves(const QByteArray& xml, const XmlWanted* wanted, int count, XmlLeaves& leaves)
{
    QByteArray text = xml;
    QString why;
    if (!asUtf8(text, why))
        return Failure{FailureKind::Malformed, QStringLiteral("line 1: ") + why};
    // Recorders pad the chunk with zero bytes. Measured off, not chopped: the bytes stay shared.
    const char* bytes = text.constData();
    int size = text.size();
    while (size > 0 && bytes[size - 1] == '\0')
        --size;
    // A character cut off by the chunk's end is no character at all, as a UTF-8 decoder reads it.
    for (int back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if (byte < 0x80)
            break;
        if (byte >= 0xc0) {
            const int length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : 2;
            if (length > back)
                size -= back;
            break;
        }
    }
    return Walk(bytes, size, wanted, count, leaves).run();
}
