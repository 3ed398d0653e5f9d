#include "Command.h"

const std::vector<CommandRow>& Commands() {
    static const std::vector<CommandRow> kCommands{
        {"locate",
         "Print the header's file offset in decimal (with several images, then a tab and the "
         "image's name).",
         MakeLocateCommand},
        {"show", "Print every field, peripherals, regions, area texts and sector layout.",
         MakeShowCommand},
        {"set", "Change the named fields in place (the same changes in each image).",
         MakeSetCommand},
    };
    return kCommands;
}
