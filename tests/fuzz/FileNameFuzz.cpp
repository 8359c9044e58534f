#include "FuzzTarget.h"
#include "FuzzSupport.h"
#include <fcntl.h>
#include <string>
#include <unistd.h>

// A file in the presets folder whose name is any bytes a file system allows (not UTF-8, overlong forms, a
// leading "~"): listing and applying the user presets copes with it.
PLINQ_FUZZ_TARGET (file_name, "") (const uint8_t* data, size_t size)
{
    std::string name;
    for (size_t i = 0; i < size && name.size() < 200; ++i)
        if (data[i] != 0 && data[i] != '/')
            name.push_back ((char) data[i]);
    name += ".xml";

    auto& presets = plinqfuzz::processor().presetManager;
    presets.presetsFolder.createDirectory();
    const auto path = presets.presetsFolder.getFullPathName().toStdString() + "/" + name;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close (fd);

    for (const auto& entry : presets.entries())
        if (! entry.factory)
            (void) presets.apply (entry);

    ::unlink (path.c_str());
    return 0;
}
