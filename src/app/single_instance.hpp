#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace zorvik {

// One window per data folder on the desktop. The first start listens on a local socket named after the
// data folder; a later start finds it, asks it to bring its window forward and stops, so two windows
// never work on the same stories.
class SingleInstance : public QObject {
    Q_OBJECT
  public:
    explicit SingleInstance(const QString& data_folder, QObject* parent = nullptr);

    // True when this is the only start: it now answers later ones. False when another start answered,
    // which has been asked to come forward.
    bool claim();

    // The socket's name for a data folder.
    static QString server_name(const QString& data_folder);

  signals:
    // A later start asked for this window.
    void activation_requested();

  private:
    QString _name;
    QLocalServer* _server = nullptr;

    bool _listen();
    bool _hand_over();
};

}  // namespace zorvik
