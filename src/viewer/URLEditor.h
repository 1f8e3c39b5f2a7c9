#pragma once

#include "widgets/kQDialog.h"

class QLineEdit;

// "URL Properties": a saved URL's address and description, or a new one.
// The editor holds the record by id: when the record is removed while the
// editor is open, OK keeps the texts as a new URL and never writes into
// what is gone. It deletes itself when closed and blocks nothing.
class URLEditor : public kQDialog
{
    Q_OBJECT
public:
    // id: the record edited, 0 for a new URL.
    URLEditor(QWidget *parent, quint64 id);

    QLineEdit *urlField() const { return m_url; }
    QLineEdit *descriptionField() const { return m_description; }

public slots:
    void accept() override;

private:
    quint64 m_id;
    QLineEdit *m_url;
    QLineEdit *m_description;
};
