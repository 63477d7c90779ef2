#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>

// What a reader of a small XML document wants from it, element by element. Paths are the element
// names from the root, upper-cased, joined by '/' ("BWFXML/SPEED/TIMECODE_RATE").
class XmlLeaves {
public:
    virtual ~XmlLeaves() = default;
    // An element opens. True where its own text is wanted: its children are then not opened,
    // and `leaf` hands over its text, trimmed, once it closes.
    virtual bool opens(const QByteArray& path) = 0;
    virtual void leaf(const QByteArray& path, const QString& text) = 0;
    // An element that was opened and not wanted as a leaf closes.
    virtual void closes(const QByteArray& path) = 0;
};

// Walks a document as recorders write their iXML (trailing zero bytes allowed), checking it is
// well formed as it goes: one root, every tag closed by its own name, quoted attributes, known
// entities, comments, processing instructions, CDATA and a DOCTYPE where they may be. Texts come
// as an XML reader gives them (references decoded, line breaks as line feeds); nothing is built
// but the texts asked for. A declared encoding other than UTF-8 is decoded first. Fails with the
// line and what is wrong where the XML is broken.
Result<void> readXmlLeaves(const QByteArray& xml, XmlLeaves& leaves);
