#pragma once

#include <QObject>

// The process-wide GnuPG driver.
class PGP : public QObject
{
    Q_OBJECT
public:
    static PGP *instance();
};

// Makes the driver at start-up; its result is not tested.
PGP *createPGP();
