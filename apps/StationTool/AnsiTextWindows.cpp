#include "AnsiText.h"

#include "com/BstrConversion.h"
#include "com/UniqueHandles.h"

namespace station {

std::u16string WideFromAnsi(const std::string& text) {
    // The same conversion (and code page) as the texts' own, only the other way.
    sm::UniqueBstr wide(sm::AllocSysString(text));
    const wchar_t* units = wide.Get();
    return units ? std::u16string(units, units + ::SysStringLen(wide.Get())) : std::u16string();
}

}  // namespace station
