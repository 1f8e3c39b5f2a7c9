/*
 * Creates the one shared tool table on first use, its openers empty.
 */
#include "mainwindow/MainWindowTools.h"

MainWindowTools &MainWindowTools::installed()
{
    static MainWindowTools tools;
    return tools;
}
