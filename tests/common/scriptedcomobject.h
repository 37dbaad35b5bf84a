// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SCRIPTEDCOMOBJECT_H
#define SCRIPTEDCOMOBJECT_H

// A command double with free protocol, sizes and calling type. Its request
// payload is the bytes seed, seed+1, ...; it records what it is asked to
// deserialize and can be told to reject the payload.

#include "Communication/comobjecthelper.h"
#include "Communication/ixmlserializable.h"
#include "Communication/serializablecomobject.h"
#include "kelerrorsupport.h"

#include <QByteArray>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

class ScriptedComObject : public KelCore::Communication::SerializableComObject,
                          public virtual KelCore::Communication::IXmlSerializable
{
public:
    // Accept makes deserialize return true; RejectSilently returns false and sets no error;
    // RejectWithOwnError sets a GeneralError in the object's own error cache and returns false.
    enum DeserializeOutcome { Accept, RejectSilently, RejectWithOwnError };

    ScriptedComObject(unsigned char protocol, unsigned int serializeSize, unsigned int deserializeSize,
                      CallingType callingType = RequestAndResponse, unsigned char seed = 0)
        : SerializableComObject(protocol, serializeSize, deserializeSize, callingType, 0x1),
          seed(seed)
    {
    }

    // The most-derived class initializes the virtual bases, so each one is named here. Only the
    // seed and the two switches are copied: a clone starts with zero call counts and an empty
    // `received`.
    ScriptedComObject(const ScriptedComObject& other)
        : IErrorSource(other),
          IComObject(other),
          ISerializable(other),
          IXmlSerializable(other),
          SerializableComObject(other),
          seed(other.seed),
          failSerialize(other.failSerialize),
          outcome(other.outcome)
    {
    }

    IComObject* clone() override { return new ScriptedComObject(*this); }

    bool serialize(unsigned char* buffer, unsigned int capacity) override
    {
        ++serializeCalls;
        // The call is counted even when it fails, and a buffer smaller than serializeSize() fails
        // before any byte is written.
        if (failSerialize || capacity < serializeSize())
            return false;
        // Bytes wrap at 256: with seed 250 and size 8 the payload is FA FB FC FD FE FF 00 01.
        for (unsigned int i = 0; i < serializeSize(); ++i)
            buffer[i] = static_cast<unsigned char>(seed + i);
        return true;
    }

    bool deserialize(unsigned char* buffer, unsigned int length) override
    {
        ++deserializeCalls;
        // The payload is kept whatever the outcome, so a test can check what reached a rejecting
        // object.
        received = QByteArray(reinterpret_cast<const char*>(buffer), int(length));
        if (outcome == RejectWithOwnError)
            errorCache()->setError(KEL_PREDEFINED_ERROR(errorCache(), GeneralError, QStringLiteral("bad payload")));
        return outcome == Accept;
    }

    bool xmlSerialize(QXmlStreamWriter* xml, unsigned int telegramType) override
    {
        if (!xml)
            return false;
        // Telegram type 0 is passed on as 0, any other type as 1.
        KelCore::Communication::ComObjectHelper::writeOpeningTag(this, xml, telegramType == 0 ? 0 : 1);
        xml->writeTextElement(QStringLiteral("Scripted"), QString::number(seed));
        KelCore::Communication::ComObjectHelper::writeClosingTag(xml);
        return true;
    }

    bool xmlDeserialize(QXmlStreamReader* xml) override
    {
        // Skipping leaves the reader past the element, as the caller expects after a successful
        // read.
        xml->skipCurrentElement();
        return true;
    }

    // The request payload the stream should send for this object.
    QByteArray requestPayload()
    {
        QByteArray bytes;
        for (unsigned int i = 0; i < serializeSize(); ++i)
            bytes.append(char(static_cast<unsigned char>(seed + i)));
        return bytes;
    }

    unsigned char seed;
    bool failSerialize = false;
    DeserializeOutcome outcome = Accept;
    int serializeCalls = 0;
    int deserializeCalls = 0;
    QByteArray received;
};

#endif // SCRIPTEDCOMOBJECT_H
