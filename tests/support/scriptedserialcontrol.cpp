/*
 * Bytes fed in by deliver or receive collect in buffer, which input drains. onComm is emitted as
 * the real port's receive event would be. Opening, closing and losing the link all empty the
 * buffer.
 */
#include "support/scriptedserialcontrol.h"

bool ScriptedSerialControl::open()
{
    ++openCalls;
    // A second open fails with AlreadyOpen and leaves the buffer as it is.
    if (m_open) {
        m_error = OpenError::AlreadyOpen;
        return false;
    }
    m_error = failWith;
    if (failWith != OpenError::None)
        return false;
    m_open = true;
    buffer.clear();
    return true;
}

void ScriptedSerialControl::close()
{
    m_open = false;
    buffer.clear();
}

void ScriptedSerialControl::setRThreshold(int n)
{
    // Zero or a negative value turns the threshold off, so deliver then never raises onComm.
    m_threshold = n > 0 ? n : 0;
}

void ScriptedSerialControl::discardInput()
{
    ++discardCalls;
    buffer.clear();
}

QByteArray ScriptedSerialControl::input()
{
    QByteArray all;
    all.swap(buffer);
    return all;
}

void ScriptedSerialControl::deliver(const QByteArray &bytes, qint64 quietMs)
{
    // While closed, bytes are dropped and arriving is not emitted.
    if (!m_open)
        return;
    Q_EMIT arriving(quietMs, static_cast<int>(bytes.size()));
    const qsizetype before = buffer.size();
    buffer += bytes;
    // The signal is raised only when a delivery crosses the threshold. With threshold 14, a buffer
    // of 10 plus 6 bytes raises it, but a further 3 bytes do not.
    if (m_threshold > 0 && before < m_threshold && buffer.size() >= m_threshold)
        raiseReceive();
}

void ScriptedSerialControl::receive(const QByteArray &bytes)
{
    buffer += bytes;
    raiseReceive();
}

void ScriptedSerialControl::raiseReceive()
{
    // Restoring the previous flag means a nested raise from an onComm handler leaves it set until
    // the outermost call returns.
    const bool outer = m_inReceive;
    m_inReceive = true;
    Q_EMIT onComm();
    m_inReceive = outer;
}

void ScriptedSerialControl::otherEvent(int kind)
{
    // eventKind holds the kind only while onComm is emitted, then goes back to kEvNone.
    eventKind = kind;
    Q_EMIT onComm();
    eventKind = kEvNone;
}

void ScriptedSerialControl::loseLink(const QString &reason)
{
    m_open = false;
    buffer.clear();
    Q_EMIT linkLost(reason);
}
