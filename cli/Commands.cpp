/*
 * Holds the table that the parser, the unknown-command test and its list of names all read, so a
 * row added here is known to each of them. The row order is the order in which the subcommands are
 * added.
 */
#include "Command.h"

const std::vector<CommandRow>& Commands() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const std::vector<CommandRow> kCommands{
        {"locate",
         "Print the header's file offset in decimal (with several images, then a tab and the "
         "image's name).",
         MakeLocateCommand},
        {"show",
         "Print every field, peripherals, regions, area texts, sector layout, the boot file and "
         "the copies of the header in the first MiB of each data track (check reads it all).",
         MakeShowCommand},
        {"set", "Change the named fields in place (the same changes in each image).",
         MakeSetCommand},
        {"check",
         "Say whether each header is sound and why not: one finding per line (exit 4 warnings, "
         "5 errors).",
         MakeCheckCommand},
        {"export-boot", "Write the image's 32768-byte boot sector file (IMAGE FILE).",
         MakeExportBootCommand},
        {"import-boot",
         "Write a 32768-byte boot sector file into the image's boot sectors (IMAGE FILE).",
         MakeImportBootCommand},
    };
    return kCommands;
}
