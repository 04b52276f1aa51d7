#include "printing/clsSetDafaultPrinter.h"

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

bool clsSetDafaultPrinter::SetDefaultPrinterOrientation(int OrienAndSize, bool PorO)
{
    cups_dest_t *dests = nullptr;
    int numDests = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    const bool found = ApplyDefaultPrinterOption(numDests, dests, OrienAndSize, PorO);
    if (found)
        cupsSetDests2(CUPS_HTTP_DEFAULT, numDests, dests);
    cupsFreeDests(numDests, dests);
    return found;
}
