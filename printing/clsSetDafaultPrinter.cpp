#include "printing/clsSetDafaultPrinter.h"

#include <QByteArray>

#include <cups/cups.h>

namespace {
// The CUPS value for a paper-size code; only A4 is used by the program.
const char *MediaName(int paperSize)
{
    return paperSize == 9 ? "A4" : nullptr;
}
// IPP orientation-requested: 4 landscape, 3 portrait.
const char *OrientationValue(int orientation)
{
    return orientation == 2 ? "4" : "3";
}
} // namespace

bool ApplyDefaultPrinterOption(int &numDests, cups_dest_t *&dests, int OrienAndSize, bool PorO)
{
    cups_dest_t *dest = cupsGetDest(nullptr, nullptr, numDests, dests);
    if (!dest)
        return false;
    if (PorO) {
        dest->num_options = cupsAddOption("orientation-requested", OrientationValue(OrienAndSize),
                                          dest->num_options, &dest->options);
    } else if (const char *media = MediaName(OrienAndSize)) {
        dest->num_options = cupsAddOption("media", media, dest->num_options, &dest->options);
    }
    return true;
}

namespace {
// The default a "Default" line of the options file names: kept only when the user chose it
// there, never the scheduler's own choice, which such a line would pin for good.
QByteArray DefaultKeptInOptions(int numDests, const cups_dest_t *dests)
{
    const char *scheduler = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    for (int i = 0; i < numDests; ++i) {
        if (dests[i].is_default && (!scheduler || QByteArray(scheduler) != dests[i].name))
            return QByteArray(dests[i].name);
    }
    return QByteArray();
}

void MarkDefault(int numDests, cups_dest_t *dests, const QByteArray &name)
{
    for (int i = 0; i < numDests; ++i)
        dests[i].is_default = !name.isEmpty() && name == dests[i].name && !dests[i].instance;
}
} // namespace

// Asked by name, not picked from the destination list: that list marks no default once the
// options file holds a printer's options but no "Default" line.
QByteArray CurrentDefaultPrinter()
{
    cups_dest_t *dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    const QByteArray name = dest ? QByteArray(dest->name) : QByteArray();
    cupsFreeDests(dest ? 1 : 0, dest);
    return name;
}

bool clsSetDafaultPrinter::SetDefaultPrinterOrientation(int OrienAndSize, bool PorO)
{
    const QByteArray printer = CurrentDefaultPrinter();
    if (printer.isEmpty())
        return false;
    cups_dest_t *dests = nullptr;
    int numDests = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const QByteArray kept = DefaultKeptInOptions(numDests, dests);
    MarkDefault(numDests, dests, printer);
    bool written = ApplyDefaultPrinterOption(numDests, dests, OrienAndSize, PorO);
    if (written) {
        MarkDefault(numDests, dests, kept);
        written = cupsSetDests2(CUPS_HTTP_DEFAULT, numDests, dests) == 0;
    }
    cupsFreeDests(numDests, dests);
    return written;
}
