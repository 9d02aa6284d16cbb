#pragma once

// An in-memory record for expression tests: fields by name with raw bytes.

#include "dbf/Expression.h"

#include <map>
#include <string>
#include <vector>

namespace norvik::dbf::test {

struct FakeField {
    std::string name;
    char type;
    int length;
    int decimals;
    std::string bytes; // padded to length when set through set()
};

class FakeRecord : public XbRecord {
public:
    FakeRecord &add(std::string name, char type, int length, int decimals = 0)
    {
        m_fields.push_back({std::move(name), type, length, decimals, std::string(size_t(length), ' ')});
        return *this;
    }

    // Numbers and dates are given as they stand in the file; C texts are blank-padded (or cut).
    FakeRecord &set(const std::string &name, std::string bytes)
    {
        FakeField &f = m_fields[size_t(indexOf(name))];
        if (f.type == 'N' && bytes.size() < size_t(f.length))
            bytes.insert(0, size_t(f.length) - bytes.size(), ' ');
        bytes.resize(size_t(f.length), ' ');
        f.bytes = std::move(bytes);
        return *this;
    }

    std::optional<XbField> findField(std::string_view name) const override
    {
        const int i = indexOf(name);
        if (i < 0)
            return std::nullopt;
        const FakeField &f = m_fields[size_t(i)];
        return XbField{f.type, f.length, f.decimals, i};
    }

    std::string_view fieldBytes(const XbField &field) const override
    {
        return m_fields[size_t(field.handle)].bytes;
    }

private:
    int indexOf(std::string_view name) const
    {
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const std::string &n = m_fields[i].name;
            if (n.size() == name.size()
                && std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                       return std::toupper(static_cast<unsigned char>(a))
                              == std::toupper(static_cast<unsigned char>(b));
                   }))
                return int(i);
        }
        return -1;
    }

    std::vector<FakeField> m_fields;
};

} // namespace norvik::dbf::test
