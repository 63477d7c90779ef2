#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

#include <string_view>

// One element a reader of a small XML document wants, in a table that holds the tree of them:
// its name, upper-case (names in the document are matched without regard to ASCII case), and
// the index of its parent in the table (-1 for the root). A leaf's own text is wanted, and
// nothing inside it is looked at but to check it.
struct XmlWanted {
    std::string_view name;
    int parent;
    bool leaf;
};

// What the reader does with the wanted elements, each told by its index in the table.
class XmlLeaves {
public:
    virtual ~XmlLeaves() = default;
    // A wanted element that is no leaf opens, or closes.
    virtual void opens(int element) = 0;
    virtual void closes(int element) = 0;
    // A wanted leaf closes: its text as UTF-8, as an XML reader gives it (references decoded,
    // line breaks as line feeds) but untrimmed. `xmlText` makes characters of it.
    virtual void leaf(int element, const QByteArray& text) = 0;
};

// A leaf's text as characters, trimmed.
QString xmlText(const QByteArray& utf8);
// Its bytes without the ASCII white space around them, for numbers read from the bytes.
std::string_view xmlTrimmed(const QByteArray& utf8);

// Walks a document as recorders write their iXML (trailing zero bytes allowed), checking it is
// well formed as it goes: one root, every tag closed by its own name, quoted attributes, known
// entities, comments, processing instructions, CDATA and a DOCTYPE where they may be. Nothing is
// built but the texts asked for, and no element is looked up but among the wanted children of a
// wanted one. A declared encoding other than UTF-8 is decoded first. Fails with the line and what
// is wrong where the XML is broken.
Result<void> readXmlLeaves(const QByteArray& xml, const XmlWanted* wanted, int count, XmlLeaves& leaves);
