// Settings of the printer (printer.h): which printer is installed, where its documents go and
// which print queue receives them.
#pragma once

#include "platform/core/settings.h"

namespace vcl {

inline constexpr core::Setting kPrinterName{
    "SL_PRINTER", "", "name of the installed printer; empty means that no printer is installed"};
inline constexpr core::Setting kPrinterDir{"SL_PRINTER_DIR", "",
                                           "folder into which the printer writes its PDF documents",
                                           "(temporary folder)"};
inline constexpr core::Setting kPrinterQueue{
    "SL_PRINTER_QUEUE", "",
    "print queue that receives every printed PDF through `lp`; empty: the PDF stays in the folder"};

inline constexpr const core::Setting* kSettings[] = {&kPrinterName, &kPrinterDir, &kPrinterQueue};

}  // namespace vcl
