// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef IREGISTERCOMOBJECTPROVIDER_H
#define IREGISTERCOMOBJECTPROVIDER_H

namespace KelCore {
namespace Communication {

class IRegisterComObject;
class IModifyRegisterComObject;
class IBlockRegisterComObject;

// Makes the register commands of one transport; the caller owns each result.
class IRegisterComObjectProvider
{
public:
    virtual ~IRegisterComObjectProvider() = default;

    virtual IRegisterComObject* createReadRegisterObject() = 0;
    virtual IRegisterComObject* createWriteRegisterObject() = 0;
    virtual IModifyRegisterComObject* createModifyRegisterObject() = 0;
    virtual IBlockRegisterComObject* createBlockRegisterObject() = 0;
};

} // namespace Communication
} // namespace KelCore

#endif // IREGISTERCOMOBJECTPROVIDER_H
