#!/usr/bin/env python3
"""Generates the sample tenant of quovex-demo-service into a directory.

Writes <out>/media/ (real PNG and JPEG images and short MP4 and WebM clips made
with ffmpeg, plus small model and workflow files) and then <out>/tenant.json,
the tenant the service loads. Artifact locations start with ${MEDIA_URL}
(served by the service over HTTP) or ${MEDIA_DIR} (a local path); the service
puts in its own values when it loads the file.

The tenant: two projects, nested spaces up to four levels, about 300 items of
the kinds image, video, model, lora, workflow and texture with several
revisions each (tags and generation metadata), deprecated items, revisions and
artifacts, and lineage edges of every type. --items N adds a space of N
items ("nimbus-lab/bulk") for performance runs; --small makes the same
spaces with a few items each and few media files (for tests).

Only the Python standard library and ffmpeg are needed; the output is the
same for the same arguments and day.
"""

import argparse
import datetime as dt
import json
import os
import random
import shutil
import subprocess
import sys

FORMAT = 1
TENANT_ID = "demo"
IMAGE_SIZE = "512x512"
VIDEO_SIZE = "320x180"
AUTHORS = [("Mira Kovac", "mira.k"), ("Jon Dale", "jon.d"), ("Ayla Sen", "ayla.s")]

PROJECTS = [
    ("aurora-studio", "Aurora Studio", "Concept art, characters and animation"),
    ("nimbus-lab", "Nimbus Lab", "Experiments, textures and clips"),
]

# Space path below its project -> (kind of its items, number of items).
SPACES = {
    "aurora-studio": [
        ("characters", "image", 14),
        ("characters/heroes", "image", 18),
        ("characters/heroes/concepts", "image", 16),
        ("characters/heroes/concepts/final", "image", 10),
        ("characters/villains", "image", 14),
        ("environments", "image", 10),
        ("environments/forest", "image", 14),
        ("environments/forest/night", "image", 10),
        ("animation", "video", 8),
        ("animation/shots", "video", 16),
        ("models", "model", 4),
        ("models/checkpoints", "model", 8),
        ("models/loras", "lora", 12),
        ("workflows", "workflow", 10),
    ],
    "nimbus-lab": [
        ("experiments", "image", 12),
        ("experiments/batch-01", "image", 16),
        ("experiments/batch-01/upscaled", "image", 12),
        ("experiments/batch-01/upscaled/selects", "image", 8),
        ("textures", "texture", 6),
        ("textures/stone", "texture", 12),
        ("textures/metal", "texture", 12),
        ("clips", "video", 14),
        ("clips/loops", "video", 10),
    ],
}
ROOT_ITEMS = {"aurora-studio": ("image", 6), "nimbus-lab": ("texture", 4)}
BULK_SPACE = ("nimbus-lab", "bulk")

SUBJECTS = {
    "image": ["portrait", "keyframe", "sketch", "pose", "study", "matte", "scene", "lineup"],
    "video": ["shot", "loop", "turntable", "animatic", "flythrough", "cycle"],
    "model": ["checkpoint", "base", "refiner"],
    "lora": ["style", "character", "lighting", "texture"],
    "workflow": ["pipeline", "upscale", "inpaint", "batch"],
    "texture": ["albedo", "tile", "surface", "pattern"],
}
PROMPTS = [
    "a lone explorer on a glacier at dawn, volumetric light",
    "portrait of a clockwork knight, brass and enamel, studio lighting",
    "overgrown forest temple at night, bioluminescent moss",
    "retro-futurist city street in the rain, neon reflections",
    "ancient stone wall texture, moss in the cracks, seamless",
    "brushed steel panel with rivets, seamless, PBR",
    "a small robot watering plants on a balcony, warm afternoon",
    "wide shot of a desert caravan under two moons",
]
NEGATIVE = ["blurry, low quality", "text, watermark", "extra limbs, deformed", ""]
MODELS = ["aurora-xl-1.0", "nimbus-base-2.1", "dreamforge-v3"]
LORAS = ["ink-style", "soft-light", "brass-detail", "moss-texture", "film-grain"]
SAMPLERS = ["euler_a", "dpmpp_2m", "ddim", "dpmpp_sde"]
TAGS = ["approved", "wip", "review", "hero", "client", "final", "draft"]
EDGE_TYPES = ["CREATED_FROM", "DERIVED_FROM", "DEPENDS_ON", "REFERENCED", "BELONGS_TO", "CONTAINS"]

# ffmpeg sources of the sample pictures: (lavfi source, hue shift in degrees).
IMAGE_SOURCES = [
    "gradients=s={s}:seed={n}:n=4:speed=0.01",
    "mandelbrot=s={s}:start_scale={scale}:maxiter=100",
    "sierpinski=s={s}:seed={n}:type=carpet,lutrgb=r=val*0.6+50:g=val*0.8+20:b=val*0.7+70",
    "life=s={s}:mold=10:ratio=0.3:seed={n}:life_color=#{color}:death_color=#202040",
    "testsrc2=s={s}",
]
VIDEO_SOURCES = [
    "gradients=s={s}:seed={n}:n=5:speed=0.05:d=2",
    "rgbtestsrc=s={s}",
    "life=s={s}:mold=10:ratio=0.2:seed={n}:life_color=#{color}",
    "testsrc2=s={s}:d=2",
    "cellauto=s={s}:rule={rule}:random_seed={n}:scroll=1",
]


def progress(text):
    print("  " + text, flush=True)


def run_ffmpeg(jobs):
    """Makes every (target, input args, output args) job in one ffmpeg run:
    starting ffmpeg costs more than making one small picture."""
    jobs = [job for job in jobs if not os.path.exists(job[0])]
    if not jobs:
        return
    cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    for _, inputs, _ in jobs:
        cmd += inputs
    parts = []
    for n, (target, _, outputs) in enumerate(jobs):
        part = target + ".part" + os.path.splitext(target)[1]
        parts.append((part, target))
        cmd += ["-map", "%d:v" % n] + outputs + [part]
    result = subprocess.run(cmd, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("ffmpeg failed: %s" % result.stderr.strip())
    for part, target in parts:
        os.replace(part, target)


def source_args(template, n, size):
    colors = ["ff8040", "40c0ff", "c060ff", "60ff90", "ffd040"]
    return template.format(s=size, n=n, scale=1.5 + n % 5, rule=[18, 30, 90, 110, 150][n % 5],
                           color=colors[n % len(colors)])


def make_images(media, count, size=IMAGE_SIZE):
    """count PNG and count JPEG pictures: their paths below media/ and the ffmpeg jobs."""
    os.makedirs(os.path.join(media, "images"), exist_ok=True)
    made, jobs = [], []
    for n in range(count * 2):
        ext = "png" if n % 2 == 0 else "jpg"
        rel = "images/sample-%02d.%s" % (n, ext)
        src = source_args(IMAGE_SOURCES[n % len(IMAGE_SOURCES)], n, size)
        quality = ["-q:v", "3"] if ext == "jpg" else []
        jobs.append((os.path.join(media, rel), ["-f", "lavfi", "-i", src],
                     ["-vf", "hue=h=%d,format=rgb24" % ((n * 47) % 360), "-frames:v", "1"]
                     + quality))
        made.append(rel)
    return made, jobs


def make_videos(media, count, size=VIDEO_SIZE, seconds=2):
    """count MP4 and count WebM clips: their paths below media/ and the ffmpeg jobs."""
    os.makedirs(os.path.join(media, "videos"), exist_ok=True)
    made, jobs = [], []
    for n in range(count * 2):
        ext = "mp4" if n % 2 == 0 else "webm"
        rel = "videos/clip-%02d.%s" % (n, ext)
        src = source_args(VIDEO_SOURCES[n % len(VIDEO_SOURCES)], n, size)
        if ext == "mp4":
            codec = ["-c:v", "libx264", "-preset", "ultrafast", "-movflags", "+faststart"]
        else:
            codec = ["-c:v", "libvpx", "-b:v", "300k", "-deadline", "realtime", "-cpu-used", "8"]
        jobs.append((os.path.join(media, rel), ["-f", "lavfi", "-t", str(seconds), "-i", src],
                     ["-r", "24", "-vf", "hue=h=%d,format=yuv420p" % ((n * 61) % 360)] + codec))
        made.append(rel)
    return made, jobs


def make_files(media):
    os.makedirs(os.path.join(media, "files"), exist_ok=True)
    files = {}
    for name, data in [("model.safetensors", b"\x08\x00\x00\x00\x00\x00\x00\x00{}      "),
                       ("lora.safetensors", b"\x08\x00\x00\x00\x00\x00\x00\x00{}      "),
                       ("workflow.json", json.dumps({"nodes": [], "links": []}).encode())]:
        path = os.path.join(media, "files", name)
        with open(path, "wb") as f:
            f.write(data)
        files[name] = "files/" + name
    return files


class Builder:
    def __init__(self, rng, now, images, videos, files):
        self.rng = rng
        self.now = now
        self.images = images
        self.videos = videos
        self.files = files
        self.items = []
        self.revisions_by_kind = {}
        self.counter = 0

    def when(self, max_days):
        # A few items are from today so that the "today" and "week" filters find some.
        days = 0 if self.rng.random() < 0.15 else self.rng.uniform(0, max_days)
        return self.now - dt.timedelta(days=days, seconds=self.rng.randint(0, 3600))

    def location(self, rel):
        # Half of the media over HTTP, half as local paths.
        self.counter += 1
        return ("${MEDIA_URL}/" if self.counter % 2 else "${MEDIA_DIR}/") + rel

    def metadata(self, n, aliases):
        width, height = self.rng.choice([(1024, 1024), (1216, 832), (832, 1216), (1920, 1080)])
        loras = ", ".join(self.rng.sample(LORAS, self.rng.randint(0, 2)))
        pairs = [
            ("positive_prompt" if aliases else "prompt", self.rng.choice(PROMPTS)),
            ("negative_prompt", self.rng.choice(NEGATIVE)),
            ("checkpoint" if aliases else "model", self.rng.choice(MODELS)),
            ("lora" if aliases else "loras", loras),
            ("seed", str(self.rng.randint(1, 2**31))),
            ("steps", str(self.rng.choice([20, 25, 30, 40]))),
            ("cfg_scale" if aliases else "cfg", str(self.rng.choice([5, 6.5, 7, 7.5, 9]))),
            ("sampler_name" if aliases else "sampler", self.rng.choice(SAMPLERS)),
            ("width", str(width)),
            ("height", str(height)),
        ]
        return dict(pairs)

    def artifacts(self, kind, created):
        r = self.rng
        if kind == "image":
            names = ["render"] + (["alt-1", "alt-2"][: r.randint(0, 2)])
            picks = [(n + os.path.splitext(p)[1], p) for n, p in
                     zip(names, r.sample(self.images, len(names)))]
        elif kind == "video":
            clip = r.choice(self.videos)
            picks = [("clip" + os.path.splitext(clip)[1], clip)]
            if r.random() < 0.4:
                still = r.choice(self.images)
                picks.append(("poster" + os.path.splitext(still)[1], still))
        elif kind in ("model", "lora"):
            file = kind + ".safetensors"
            still = r.choice(self.images)
            picks = [("preview" + os.path.splitext(still)[1], still), (file, self.files[file])]
        elif kind == "workflow":
            still = r.choice(self.images)
            picks = [("preview" + os.path.splitext(still)[1], still),
                     ("workflow.json", self.files["workflow.json"])]
        else:  # texture
            picks = [(n + os.path.splitext(p)[1], p) for n, p in
                     zip(["albedo", "normal"], r.sample(self.images, 2))]
        author, user = r.choice(AUTHORS)
        return [{
            "name": name,
            "location": self.location(rel),
            "created_at": iso(created),
            "modified_at": iso(created),
            "author": author,
            "username": user,
            "deprecated": r.random() < 0.04,
            "metadata": {"size": str(r.randint(20_000, 4_000_000))},
        } for name, rel in picks]

    def item(self, project, space, kind, index, revisions=None, bulk=False):
        r = self.rng
        subject = r.choice(SUBJECTS[kind])
        item_name = "%s-%s-%03d" % (space.split("/")[-1] if space else "root", subject, index)
        path = "/".join(p for p in (project, space, item_name + "." + kind) if p)
        created = self.when(60)
        author, user = r.choice(AUTHORS)
        count = revisions if revisions is not None else r.choice([1, 2, 2, 3, 3, 4, 5, 6])
        revs = []
        for number in range(1, count + 1):
            rev_time = created + dt.timedelta(hours=number * r.randint(1, 20))
            rev_time = min(rev_time, self.now)
            tags = r.sample(TAGS, r.randint(0, 2)) + (["latest"] if number == count else [])
            revs.append({
                "number": number,
                "name": "v%d" % number,
                "tags": tags,
                "metadata": self.metadata(number, aliases=index % 7 == 3),
                "created_at": iso(rev_time),
                "modified_at": iso(rev_time),
                "author": author,
                "username": user,
                "deprecated": number < count and r.random() < 0.08,
                "published": number == count,
                "artifacts": self.artifacts(kind, rev_time) if not bulk else
                [{"name": "render" + os.path.splitext(self.images[index % len(self.images)])[1],
                  "location": "${MEDIA_URL}/" + self.images[index % len(self.images)],
                  "created_at": iso(rev_time), "author": author, "username": user}],
            })
            if revs[-1]["artifacts"] and not bulk:
                revs[-1]["default_artifact"] = revs[-1]["artifacts"][0]["name"]
        record = {
            "qref": "qref://" + path,
            "name": "%s %s %03d" % ((space.split("/")[-1] if space else project).replace("-", " ").title(), subject, index),
            "item_name": item_name,
            "kind": kind,
            "created_at": iso(created),
            "modified_at": revs[-1]["modified_at"],
            "author": author,
            "username": user,
            "deprecated": not bulk and r.random() < 0.06,
            "metadata": {"description": "%s %s" % (subject, kind), "project": project},
            "revisions": revs,
        }
        self.items.append(record)
        for rev in revs:
            self.revisions_by_kind.setdefault(kind, []).append(
                "qref://%s?r=%d" % (path, rev["number"]))
        return record

    def edges(self, count):
        r = self.rng
        by_kind = self.revisions_by_kind
        made = []

        def pick(kind):
            return r.choice(by_kind[kind]) if by_kind.get(kind) else None

        plans = [
            ("CREATED_FROM", "image", "model"),
            ("CREATED_FROM", "video", "image"),
            ("DERIVED_FROM", "image", "image"),
            ("DERIVED_FROM", "texture", "image"),
            ("DEPENDS_ON", "workflow", "model"),
            ("DEPENDS_ON", "workflow", "lora"),
            ("DEPENDS_ON", "image", "lora"),
            ("REFERENCED", "video", "workflow"),
            ("REFERENCED", "image", "texture"),
            ("BELONGS_TO", "lora", "model"),
            ("CONTAINS", "workflow", "image"),
        ]
        for n in range(count):
            edge_type, source_kind, target_kind = plans[n % len(plans)]
            source, target = pick(source_kind), pick(target_kind)
            if not source or not target or source == target:
                continue
            author, user = r.choice(AUTHORS)
            made.append({
                "source": source,
                "target": target,
                "edge_type": edge_type,
                "metadata": {"note": "%s %s" % (edge_type.lower().replace("_", " "), target_kind)},
                "created_at": iso(self.when(30)),
                "author": author,
                "username": user,
            })
        return made


def iso(time):
    return time.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (time.microsecond // 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True, help="directory to write into")
    parser.add_argument("--items", type=int, default=0,
                        help="also make a space of this many items (nimbus-lab/bulk)")
    parser.add_argument("--seed", type=int, default=21)
    parser.add_argument("--small", action="store_true",
                        help="a few items per space and few media files, made quickly")
    args = parser.parse_args()
    if args.items < 0 or args.items > 200_000:
        sys.exit("--items is 0 to 200000")
    if not shutil.which("ffmpeg"):
        sys.exit("ffmpeg is needed to make the sample media (scripts/setup installs it)")

    out = os.path.abspath(args.out)
    media = os.path.join(out, "media")
    os.makedirs(media, exist_ok=True)
    progress("making sample images and video clips with ffmpeg")
    if args.small:
        images, image_jobs = make_images(media, 2, "96x96")
        videos, video_jobs = make_videos(media, 1, "96x64", 1)
    else:
        images, image_jobs = make_images(media, 16)
        videos, video_jobs = make_videos(media, 6)
    run_ffmpeg(image_jobs + video_jobs)
    files = make_files(media)

    rng = random.Random(args.seed)
    now = dt.datetime.now(dt.timezone.utc).replace(minute=0, second=0, microsecond=0)
    builder = Builder(rng, now, images, videos, files)
    projects, spaces = [], []
    for project, title, description in PROJECTS:
        created = now - dt.timedelta(days=90)
        projects.append({
            "project_id": "prj-" + project, "name": project, "description": description,
            "created_at": iso(created), "updated_at": iso(now), "allow_public": True,
        })
        listed = list(SPACES[project])
        if args.items and project == BULK_SPACE[0]:
            listed.append((BULK_SPACE[1], "image", 0))
        for path, kind, count in listed:
            author, user = rng.choice(AUTHORS)
            spaces.append({
                "path": "/%s/%s" % (project, path), "name": path.split("/")[-1],
                "type": "folder", "created_at": iso(created), "modified_at": iso(now),
                "author": author, "username": user, "metadata": {"kind": kind},
            })
            for i in range(max(1, count // 8) if args.small else count):
                builder.item(project, path, kind, i)
        kind, count = ROOT_ITEMS[project]
        if args.small:
            count = 1
        for i in range(count):
            builder.item(project, "", kind, i)
    progress("%d items in %d spaces of %d projects" % (len(builder.items), len(spaces),
                                                        len(projects)))
    edges = builder.edges(160)
    if args.items:
        progress("adding %d items to %s/%s" % (args.items, *BULK_SPACE))
        for i in range(args.items):
            builder.item(BULK_SPACE[0], BULK_SPACE[1], "image", i, revisions=1, bulk=True)

    tenant = {
        "format": FORMAT,
        "tenant_id": TENANT_ID,
        "tenant_name": "Quovex Demo",
        "projects": projects,
        "spaces": spaces,
        "items": builder.items,
        "edges": edges,
    }
    target = os.path.join(out, "tenant.json")
    with open(target + ".part", "w", encoding="utf-8") as f:
        json.dump(tenant, f, indent=None, separators=(",", ":"))
    os.replace(target + ".part", target)
    progress("wrote %s" % target)


if __name__ == "__main__":
    main()
