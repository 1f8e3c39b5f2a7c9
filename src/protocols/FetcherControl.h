#pragma once

#include <QWidget>

// The hidden "Transfer Status" window, one per process.
class FetcherControl : public QWidget
{
    Q_OBJECT
public:
    static void create(QWidget *parent);
    static FetcherControl *instance();

private:
    explicit FetcherControl(QWidget *parent);
};
