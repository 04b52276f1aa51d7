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
// The options file gets a "Default" line for a destination marked default, which would pin the
// printer the scheduler chose for good. Only a default the user already keeps in that file stays.
void KeepDefaultChoiceOutOfOptions(int numDests, cups_dest_t *dests)
{
    const char *scheduler = cupsGetDefault2(CUPS_HTTP_DEFAULT);
    const QByteArray schedulerDefault = scheduler ? QByteArray(scheduler) : QByteArray();
    for (int i = 0; i < numDests; ++i) {
        if (dests[i].is_default && schedulerDefault == dests[i].name)
            dests[i].is_default = 0;
    }
}
} // namespace

bool clsSetDafaultPrinter::SetDefaultPrinterOrientation(int OrienAndSize, bool PorO)
{
    cups_dest_t *dests = nullptr;
    int numDests = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    bool written = ApplyDefaultPrinterOption(numDests, dests, OrienAndSize, PorO);
    if (written) {
        KeepDefaultChoiceOutOfOptions(numDests, dests);
        written = cupsSetDests2(CUPS_HTTP_DEFAULT, numDests, dests) == 0;
    }
    cupsFreeDests(numDests, dests);
    return written;
}
