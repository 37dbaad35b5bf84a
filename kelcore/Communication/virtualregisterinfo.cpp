// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtualregisterinfo.h"

#include "registervalue.h"

#include "kelassert.h"

namespace KelCore {
namespace Communication {

// The name is the only identity: it serves as key, as id and as the subject of equals.
VirtualRegisterInfo::VirtualRegisterInfo(QString name, int valueBitWidth)
    : itsName(std::move(name)),
      itsValueBitWidth(valueBitWidth)
{
}

VirtualRegisterInfo::~VirtualRegisterInfo() = default;

QByteArray VirtualRegisterInfo::key()
{
    // The bare Latin-1 name, without the 0x01 byte that RegisterInfoStd keys begin with.
    return itsName.toLatin1();
}

bool VirtualRegisterInfo::equals(IRegisterInfo* other)
{
    KEL_ASSERT_NOT_NULL(other);
    // Compares names directly instead of keys, so only another VirtualRegisterInfo can be equal
    // and a RegisterInfoStd never is.
    auto* virtualOther = dynamic_cast<VirtualRegisterInfo*>(other);
    return virtualOther && virtualOther->itsName == itsName;
}

bool VirtualRegisterInfo::operator<(IRegisterInfo* other)
{
    // Ordering is fatal, so these registers cannot be sorted through operator<.
    Q_UNUSED(other)
    KEL_ASSERT(false, "Not supported.");
    return false;
}

QString VirtualRegisterInfo::id()
{
    return itsName;
}

QString VirtualRegisterInfo::toString()
{
    // Shows the name where RegisterInfoStd shows the hex address: the name gain gives reg addr:
    // gain.
    return QStringLiteral("reg addr: %1").arg(itsName);
}

// Reports the register as both readable and writable.
bool VirtualRegisterInfo::isReadOnly()
{
    return false;
}

bool VirtualRegisterInfo::isWriteOnly()
{
    return false;
}

int VirtualRegisterInfo::valueBitWidth()
{
    return itsValueBitWidth;
}

bool VirtualRegisterInfo::canHandleValue(IRegisterValue* value)
{
    // Rejects every value, null included.
    Q_UNUSED(value)
    return false;
}

IRegisterValue* VirtualRegisterInfo::createValue()
{
    // Returns a new RegisterValue at 0, as RegisterInfoStd does.
    return new RegisterValue(0);
}

void VirtualRegisterInfo::processWriteRegisterRequest(QQueue<IComObject*>*, IRegisterValue*,
                                                      IRegisterComObjectProvider*)
{
    // Each request and response method is fatal: a virtual register builds no commands and takes
    // no answers.
    KEL_ASSERT(false, "Not implemented.");
}

void VirtualRegisterInfo::processWriteRegisterResponse(QQueue<IComObject*>*, IRegisterValue*)
{
    KEL_ASSERT(false, "Not implemented.");
}

void VirtualRegisterInfo::processModifyRegisterRequest(QQueue<IComObject*>*, IRegisterValue*, IRegisterValue*,
                                                       IRegisterComObjectProvider*)
{
    KEL_ASSERT(false, "Not implemented.");
}

void VirtualRegisterInfo::processModifyRegisterResponse(QQueue<IComObject*>*, IRegisterValue*, IRegisterValue*)
{
    KEL_ASSERT(false, "Not implemented.");
}

void VirtualRegisterInfo::processReadRegisterRequest(QQueue<IComObject*>*, IRegisterValue*, IRegisterComObjectProvider*)
{
    KEL_ASSERT(false, "Not implemented.");
}

void VirtualRegisterInfo::processReadRegisterResponse(QQueue<IComObject*>*, IRegisterValue*)
{
    KEL_ASSERT(false, "Not implemented.");
}

bool VirtualRegisterInfo::isDirectSuccessorOf(IRegisterInfo* other)
{
    // A null argument is still fatal; otherwise it never counts as the successor of any register.
    KEL_ASSERT_NOT_NULL(other);
    return false;
}

void VirtualRegisterInfo::processBlockReadRegisterRequest(QQueue<IComObject*>*, QList<IRegisterValue*>*,
                                                          IRegisterComObjectProvider*)
{
    // Block reads are fatal as well.
    KEL_ASSERT(false, "Not implemented.");
}

void VirtualRegisterInfo::processBlockReadRegisterResponse(QQueue<IComObject*>*, QList<IRegisterValue*>*)
{
    KEL_ASSERT(false, "Not implemented.");
}

QString VirtualRegisterInfo::name() const
{
    // Returns the same text as id().
    return itsName;
}

} // namespace Communication
} // namespace KelCore
