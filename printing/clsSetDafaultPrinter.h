#pragma once
// Changes the stored default orientation or paper size of the default printer, so that pages
// printed without a dialog come out landscape on A4. The change is kept in the user's CUPS
// options (~/.cups/lpoptions) and stays in effect after the run.

class clsSetDafaultPrinter {
public:
    // OrienAndSize: an orientation code when PorO is true (2 landscape, otherwise portrait),
    // a paper-size code when PorO is false (9 A4; other codes are left as the printer holds them).
    // False when there is no default printer (nothing changes then) or the options file could
    // not be written. The choice of the default printer itself is never written.
    bool SetDefaultPrinterOrientation(int OrienAndSize, bool PorO);
};

#include <QByteArray>

// The printer jobs go to when they name none (the user's choice, else the scheduler's); "" for none.
QByteArray CurrentDefaultPrinter();

struct cups_dest_s;
// The option change on one destination list: sets the orientation or the paper size of the
// default destination among dests. False when none of them is the default.
bool ApplyDefaultPrinterOption(int &numDests, cups_dest_s *&dests, int OrienAndSize, bool PorO);
