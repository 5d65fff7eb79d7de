// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT

// A well-formed plugin with another interface, which the demo host must refuse.
#include <QObject>

class OtherPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.example.OtherPlugin")
};

#include "otherplugin.moc"
