#!/usr/bin/env python3
"""Pictures of the chat list and a chat for a look: seeds an offline profile and its chat database
(friends who wrote, sent, received, pending and failed messages), then runs the headless program at
three sizes in English and Turkish.

Usage: tools/chat_screenshots.py OUT [build/bin folder]
"""
import glob, json, os, shutil, sqlite3, subprocess, sys, datetime

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.abspath(sys.argv[1])
BIN = os.path.join(os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build", "bin")), "lettrix")
ME = 500
FRIENDS = [
    {"id": 11, "displayName": "Ayla", "status": "F", "totalPoints": 12840, "donatedLife": 3, "avatar": "Fox"},
    {"id": 12, "displayName": "Bora Yıldırımoğlu", "status": "F", "totalPoints": 940, "donatedLife": 0, "avatar": "Panda"},
    {"id": 13, "displayName": "Cem", "status": "F", "totalPoints": 56, "donatedLife": 1, "avatar": "Cat"},
    {"id": 14, "displayName": "Deniz", "status": "F", "totalPoints": 3100, "avatar": "Penguin"},
    {"id": 15, "displayName": "Ece", "status": "T", "totalPoints": 0, "avatar": "Owl"},
]
env = dict(os.environ, LETTRIX_SERVER="none", LETTRIX_RESOURCE_DIR=os.path.join(ROOT, "resources"))


def run(data, args):
    r = subprocess.run([BIN, "--headless", "--data-dir", data] + args, env=env, capture_output=True, text=True, timeout=120)
    if r.returncode != 0:
        print(r.stdout[-2000:], r.stderr[-2000:])
    return r.returncode


def ts(delta):
    return (datetime.datetime.utcnow() - delta).strftime("%Y-%m-%d %H:%M:%S")


def seed(data, language):
    shutil.rmtree(data, ignore_errors=True)
    os.makedirs(data)
    run(data, ["--frames", "5"])
    profiles = [p for p in glob.glob(data + "/**/*.json", recursive=True) if "rofile" in os.path.basename(p)]
    assert profiles, os.listdir(data)
    for path in profiles:
        doc = json.load(open(path, encoding="utf-8-sig"))
        if "user" not in doc:
            continue
        doc["user"]["id"] = ME
        doc["user"]["displayName"] = "Arda"
        doc["user"]["avatar"] = "Owl"
        doc["friends"] = FRIENDS
        json.dump(doc, open(path, "w", encoding="utf-8"), ensure_ascii=False)
    folder = os.path.dirname(profiles[0])
    db = sqlite3.connect(os.path.join(folder, f"Chat{ME}.db"))
    c = db.cursor()
    c.executescript("""
    drop table if exists metadata; drop table if exists chat; drop table if exists message;
    create table metadata(name varchar(50) not null primary key, value varchar(200) not null);
    create table chat(id integer primary key autoincrement, serverId integer, type varchar(20) not null,
                      participantId integer, status char(1) not null);
    create table message(id integer primary key autoincrement, serverId integer, fromUserId integer,
                         chatId integer not null, dateUtc datetime not null, sentDateUtc datetime,
                         payload varchar(2000), status char(1) not null, readDateUtc datetime);
    insert into metadata values('version', '2');
    """)
    c.execute("insert into chat(serverId,type,participantId,status) values(1,'private',11,'S')")
    c.execute("insert into chat(serverId,type,participantId,status) values(2,'private',13,'S')")
    H = datetime.timedelta(hours=1)
    M = datetime.timedelta(minutes=1)
    rows = [
        (11, 1, 26 * H, "Selam! Bu akşam bir oyun?", "S", None),
        (11, 1, 26 * H - 2 * M, "Yeni sözlükle çok zor kelimeler çıkıyor, dikkat et 😄", "S", None),
        (ME, 1, 25 * H, "Olur, saat dokuzda?", "S", "r"),
        (11, 1, 3 * H, "Dün harikaydı. Rövanş istiyorum!", "S", "r"),
        (11, 1, 2 * H, "Bir de şu uzun mesaj: geçen haftaki turnuvada üç kelimeyi son saniyede buldum ve puanım ikiye katlandı.", "S", None),
        (ME, 1, 5 * M, "Tamam, yarın akşam.", "S", "r"),
        (ME, 1, 2 * M, "Bu mesaj sunucuya gitmedi.", "F", "r"),
        (ME, 1, 0 * M, "Bu da yolda...", "N", "r"),
        (13, 2, 10 * M, "Can istedim, gönderir misin?", "S", None),
    ]
    for i, (sender, chat, age, text, status, read) in enumerate(rows):
        c.execute("insert into message(serverId,fromUserId,chatId,dateUtc,sentDateUtc,payload,status,readDateUtc) values(?,?,?,?,?,?,?,?)",
                  (None if status != "S" else 100 + i, sender, chat, ts(age), None, json.dumps({"text": text}, ensure_ascii=False),
                   status, ts(age) if read else None))
    db.commit()
    db.close()
    path = os.path.join(data, "preferences.json")
    preferences = json.load(open(path)) if os.path.exists(path) else {}
    preferences.update({"TermsHasAccepted": "B:True", "Language": f"S:{language}", "ShowTutorial": "I:-1"})
    json.dump(preferences, open(path, "w"))
    return folder, []


def main():
    os.makedirs(OUT, exist_ok=True)
    for language in ("en", "tr"):
        for size in ("1080x1920", "720x1280", "1920x1080"):
            data = os.path.join(OUT, f"data-{language}-{size}")
            folder, files = seed(data, language)
            script = os.path.join(data, "chat.script")
            with open(script, "w") as f:
                f.write(f"""wait-for-scene ChatsScene 10
wait 0.6
screenshot {OUT}/list-{language}-{size}.png
tap "Chat - Ayla"
wait-for-scene ChatScene 10
wait 0.5
screenshot {OUT}/chat-{language}-{size}.png
tap ChatScene.InputText
type "Hello from the script"
tap @OnSendClick
wait 0.3
expect-text "Message - Newest/SentTextMessage/Text" "<color=#999999ff>Hello from the script</color>"
screenshot {OUT}/sent-{language}-{size}.png
""")
            if run(data, ["--window", size, "--scene", "ChatsScene", "--script", script]) != 0:
                sys.exit(f"{language} {size}: the pictures failed")
            print(f"{language} {size}: pictures in {OUT}")


if __name__ == "__main__":
    main()
