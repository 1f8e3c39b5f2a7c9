#pragma once

#include "message/MessageStructure.h"
#include "widgets/kQDialog.h"

class QLabel;

// "Attachment Properties": what the message says about one part (its file
// name, description, type, charset and size as it lies in the message). It
// works on a copy of the part's record, so it stays as it is when the
// viewer moves on; as the viewer's child it closes with it. It shows
// itself at once, blocks nothing and deletes itself when closed.
class AttachmentInfo : public kQDialog
{
    Q_OBJECT
public:
    AttachmentInfo(const MessagePart &part, QWidget *parent);
    AttachmentInfo(const EncodedBlock &block, QWidget *parent);

    // The five values in their order: name, description, content type,
    // character set, size.
    QStringList values() const;

private:
    void build();
    void fill();

    MessagePart m_part;
    EncodedBlock m_block;
    bool m_isMime;
    QList<QLabel *> m_values;
};
