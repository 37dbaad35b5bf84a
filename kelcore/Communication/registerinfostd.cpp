// SPDX-License-Identifier: GPL-3.0-or-later
#include "registerinfostd.h"

#include "comobjecthelper.h"
#include "iblockregistercomobject.h"
#include "icomobject.h"
#include "imodifyregistercomobject.h"
#include "iregistercomobject.h"
#include "iregistercomobjectprovider.h"
#include "registervalue.h"

#include "kelassert.h"
#include "kelerrorcache.h"

namespace KelCore {
namespace Communication {

// The trace pattern starts at 0, so read commands keep the pattern the provider gave them until
// setTracePattern sets another.
RegisterInfoStd::RegisterInfoStd(unsigned int address, unsigned char addressBitWidth, unsigned char valueBitWidth,
                                 unsigned int mask)
    : itsValueBitWidth(valueBitWidth),
      itsAddressBitWidth(addressBitWidth),
      itsReadAddress(address),
      itsWriteAddress(address),
      itsReadMask(mask),
      itsWriteMask(mask),
      itsTracePattern(0)
{
}

RegisterInfoStd::~RegisterInfoStd() = default;

QByteArray RegisterInfoStd::key()
{
    // The 0x01 byte comes first, then the write and read addresses in lower-case hex with no
    // padding or separator; write 0x10 and read 0x11 give the byte 0x01 followed by 1011.
    return QByteArray(1, '\x01') + QByteArray::number(itsWriteAddress, 16) + QByteArray::number(itsReadAddress, 16);
}

QString RegisterInfoStd::id()
{
    // Hex digits needed for the address width, rounded up: 8 bits give 2, 12 give 3, 16 give 4,
    // and 0 bits give 1 because -1/4 truncates to 0. The width is only a minimum, so a longer
    // address is not cut.
    const int digits = (int(itsAddressBitWidth) - 1) / 4 + 1;
    return QStringLiteral("0x") + QStringLiteral("%1").arg(itsReadAddress, digits, 16, QLatin1Char('0'));
}

QString RegisterInfoStd::toString()
{
    return QStringLiteral("reg addr: 0x%1").arg(itsReadAddress, 0, 16);
}

bool RegisterInfoStd::isReadOnly()
{
    // Only the write mask decides, so a register with both masks 0 is read-only and write-only at
    // once.
    return itsWriteMask == 0;
}

bool RegisterInfoStd::isWriteOnly()
{
    return itsReadMask == 0;
}

int RegisterInfoStd::valueBitWidth()
{
    return itsValueBitWidth;
}

bool RegisterInfoStd::canHandleValue(IRegisterValue* value)
{
    return dynamic_cast<RegisterValue*>(value) != nullptr;
}

IRegisterValue* RegisterInfoStd::createValue()
{
    return new RegisterValue(0);
}

int RegisterInfoStd::addressBytes() const
{
    // Bits are rounded up to whole bytes: 8 gives 1, 12 gives 2, 0 gives 0.
    return (itsAddressBitWidth + 7) / 8;
}

int RegisterInfoStd::valueBytes() const
{
    return (itsValueBitWidth + 7) / 8;
}

void RegisterInfoStd::processWriteRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                                  IRegisterComObjectProvider* objectProvider)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT_NOT_NULL(objectProvider);
    // A null value skips the provider, and the provider may also return null; either way one entry
    // is enqueued, so the queue holds one entry per request for the response to take in order.
    IRegisterComObject* object = value ? objectProvider->createWriteRegisterObject() : nullptr;
    if (object) {
        object->setAddressWidth(static_cast<unsigned char>(addressBytes()));
        object->setValueWidth(static_cast<unsigned char>(valueBytes()));
        // Writes go to the write address and reads to the read address; no mask is applied to the
        // value sent.
        object->setRegisterAddress(itsWriteAddress);
        object->setRegisterValue(value->value());
    }
    comObjects->enqueue(object);
}

void RegisterInfoStd::processWriteRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT(!comObjects->isEmpty(), "Communication queue is empty.");
    // The queue is first in, first out, so responses must be handled in the order their requests
    // were enqueued; each response deletes the entry it takes.
    IComObject* object = comObjects->dequeue();
    // A null entry or null value is tolerated; only an error on the command is copied, and success
    // leaves the value's errors untouched.
    if (object && value && object->errorCache()->hasError())
        value->errorCache()->setError(object->error());
    delete object;
}

void RegisterInfoStd::processModifyRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                                   IRegisterValue* mask, IRegisterComObjectProvider* objectProvider)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT_NOT_NULL(objectProvider);
    // Both value and mask are needed; if either is null, a null entry is enqueued in the command's
    // place.
    IModifyRegisterComObject* object = value && mask ? objectProvider->createModifyRegisterObject() : nullptr;
    if (object) {
        object->setAddressWidth(static_cast<unsigned char>(addressBytes()));
        object->setValueWidth(static_cast<unsigned char>(valueBytes()));
        object->setRegisterAddress(itsWriteAddress);
        object->setRegisterValue(value->value());
        object->setMask(mask->value());
    }
    comObjects->enqueue(object);
}

void RegisterInfoStd::processModifyRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                                    IRegisterValue* mask)
{
    // The mask plays no part in the answer, so a modify finishes exactly like a write.
    Q_UNUSED(mask)
    processWriteRegisterResponse(comObjects, value);
}

void RegisterInfoStd::processReadRegisterRequest(QQueue<IComObject*>* comObjects, IRegisterValue* value,
                                                 IRegisterComObjectProvider* objectProvider)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT_NOT_NULL(objectProvider);
    IRegisterComObject* object = value ? objectProvider->createReadRegisterObject() : nullptr;
    if (object) {
        object->setAddressWidth(static_cast<unsigned char>(addressBytes()));
        object->setValueWidth(static_cast<unsigned char>(valueBytes()));
        object->setRegisterAddress(itsReadAddress);
        object->setRegisterValue(0);
        // Only a non-zero pattern replaces the one the provider set.
        if (itsTracePattern != 0)
            object->setTracePattern(itsTracePattern);
    }
    comObjects->enqueue(object);
}

void RegisterInfoStd::processReadRegisterResponse(QQueue<IComObject*>* comObjects, IRegisterValue* value)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT(!comObjects->isEmpty(), "Communication queue is empty.");
    IComObject* object = comObjects->dequeue();
    // Unlike the write response, the head entry must be a register command, so a null entry is
    // fatal even when the request had a null value.
    auto* registerObject = dynamic_cast<IRegisterComObject*>(object);
    KEL_ASSERT_NOT_NULL(registerObject);
    if (value)
        value->setValue(object->errorCache()->hasError() ? 0 : registerObject->registerValue());
    delete object;
}

bool RegisterInfoStd::isDirectSuccessorOf(IRegisterInfo* regInfo)
{
    KEL_ASSERT_NOT_NULL(regInfo);
    auto* other = dynamic_cast<RegisterInfoStd*>(regInfo);
    // Masks are not compared: read 0x11 with write 0x21 follows read 0x10 with write 0x20 only if
    // both widths also match.
    return other && itsReadAddress == other->itsReadAddress + 1 && itsWriteAddress == other->itsWriteAddress + 1
           && itsValueBitWidth == other->itsValueBitWidth && itsAddressBitWidth == other->itsAddressBitWidth;
}

void RegisterInfoStd::processBlockReadRegisterRequest(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values,
                                                      IRegisterComObjectProvider* objectProvider)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT_NOT_NULL(values);
    KEL_ASSERT_NOT_NULL(objectProvider);
    // Every entry is checked because the response writes to each one without a null test.
    for (IRegisterValue* value : qAsConst(*values))
        KEL_ASSERT(value != nullptr, "The regvalue list contained a null object");
    // Created even for an empty list, giving a count of 0; unlike the single requests, no value
    // gates it.
    IBlockRegisterComObject* object = objectProvider->createBlockRegisterObject();
    if (object) {
        object->setAddressWidth(static_cast<unsigned char>(addressBytes()));
        // Values are read from this register's read address upward, one per list entry, in list
        // order.
        object->setStartAddress(itsReadAddress);
        // Count and byte width per value: four 16-bit registers give count 4 and width 2.
        object->setBlockParameters(static_cast<unsigned int>(values->size()), static_cast<unsigned char>(valueBytes()));
        if (itsTracePattern != 0)
            object->setTracePattern(itsTracePattern);
    }
    comObjects->enqueue(object);
}

void RegisterInfoStd::processBlockReadRegisterResponse(QQueue<IComObject*>* comObjects, QList<IRegisterValue*>* values)
{
    KEL_ASSERT_NOT_NULL(comObjects);
    KEL_ASSERT_NOT_NULL(values);
    KEL_ASSERT(!comObjects->isEmpty(), "Communication queue is empty.");
    IComObject* object = comObjects->dequeue();
    auto* registerObject = dynamic_cast<IBlockRegisterComObject*>(object);
    KEL_ASSERT_NOT_NULL(registerObject);
    if (object->errorCache()->hasError()) {
        const KelError objectError = object->error();
        for (IRegisterValue* value : qAsConst(*values)) {
            value->setValue(0);
            value->errorCache()->setError(objectError);
        }
    } else {
        const unsigned int width = static_cast<unsigned int>(valueBytes());
        const unsigned int count = static_cast<unsigned int>(values->size());
        // The data must be exactly width times count bytes, so 4 values of 2 bytes need 8.
        KEL_ASSERT(registerObject->dataSize() == width * count,
                   "requested data size does not match the received data size.");
        auto* data = const_cast<unsigned char*>(registerObject->data());
        const bool littleEndian = registerObject->valueEndianess() == IRegisterComObject::LittleEndian;
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int v = 0;
            // A width the helper cannot read (0 or above 4 bytes) yields 0.
            if (!data || !ComObjectHelper::deserialize(data + i * width, width, v, littleEndian))
                v = 0;
            values->at(int(i))->setValue(v);
        }
    }
    delete object;
}

unsigned int RegisterInfoStd::readAddress() const
{
    return itsReadAddress;
}

unsigned int RegisterInfoStd::writeAddress() const
{
    return itsWriteAddress;
}

unsigned char RegisterInfoStd::addressBitWidth() const
{
    return itsAddressBitWidth;
}

unsigned int RegisterInfoStd::readMask() const
{
    return itsReadMask;
}

void RegisterInfoStd::setReadMask(unsigned int mask)
{
    itsReadMask = mask;
}

unsigned int RegisterInfoStd::writeMask() const
{
    return itsWriteMask;
}

// Changing a mask only changes isReadOnly and isWriteOnly; no command built here applies the
// masks.
void RegisterInfoStd::setWriteMask(unsigned int mask)
{
    itsWriteMask = mask;
}

unsigned int RegisterInfoStd::tracePattern()
{
    return itsTracePattern;
}

// Setting 0 turns the override off again.
void RegisterInfoStd::setTracePattern(unsigned int pattern)
{
    itsTracePattern = pattern;
}

} // namespace Communication
} // namespace KelCore
