#pragma once
// Reads an .eml message back with Python's email package, as a mail reader of another maker
// would: the attachments' names under each of its policies.
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <map>

// Policy ("compat32", "default", "strict") -> the attachments' names in their order; empty when
// Python cannot be run or cannot read the message (a name it cannot find is "<none>").
inline std::map<QString, QStringList> PythonAttachmentNames(const QString& Eml) {
  static const char* const script = R"(
import email, email.policy, json, sys
raw = open(sys.argv[1], 'rb').read()
out = {}
for name in ('compat32', 'default', 'strict'):
    message = email.message_from_bytes(raw, policy=getattr(email.policy, name))
    out[name] = [part.get_filename() or '<none>' for part in message.walk()
                 if part.get_content_disposition() == 'attachment']
print(json.dumps(out))
)";
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), Eml});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) return {};
  std::map<QString, QStringList> names;
  const QJsonObject read = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  for (auto at = read.begin(); at != read.end(); ++at)
    for (const QJsonValue& n : at.value().toArray()) names[at.key()] << n.toString();
  return names;
}
