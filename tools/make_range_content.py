#!/usr/bin/env python3
"""Writes the shooting range's templates, clips and the "ShootingRange" scene from the shapes
below. Run from the repository root: python3 tools/make_range_content.py"""
import json
import os

TARGET_LAYER, WALL_LAYER = 8, 9


def save(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def obj(name, components=None, children=None, position=None, scale=None, rotation=None, active=None, tag=None, layer=None):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    if active is not None:
        o["active"] = active
    if position is not None:
        o["position"] = list(position)
    if rotation is not None:
        o["rotation"] = list(rotation)
    if scale is not None:
        o["scale"] = list(scale)
    o["components"] = components or []
    if children:
        o["children"] = children
    return o


def ref(path, component=None):
    r = {"object": path}
    if component:
        r["component"] = component
    return r


# --- world sprites ---

def sprite(name, size, colour, at=(0, 0, 0), tex="range/white", order=0, children=None, rotation=None):
    return obj(name, [{"type": "SpriteRenderer", "sprite": tex, "color": list(colour), "size": list(size), "sortingOrder": order}],
               children, position=at, rotation=rotation)


def zone(name, shape, points, at, head=False, perfect=False):
    col = {"type": "CircleCollider2D", "radius": shape} if isinstance(shape, (int, float)) else {"type": "BoxCollider2D", "size": list(shape)}
    return obj(name, [col, {"type": "Points", "points": points, "isHeadShot": head, "isPerfect": perfect}],
               position=at, tag="ShootTraget", layer=TARGET_LAYER)


def wall(name, size, colour, at, tex="range/white", order=-20, children=None):
    o = sprite(name, size, colour, at, tex, order, children)
    o["tag"] = "Wall"
    o["layer"] = WALL_LAYER
    o["components"].append({"type": "BoxCollider2D", "size": list(size)})
    return o


def target_animator():
    return {"type": "Animator",
            "states": [{"name": "Popup", "clip": "range_target_popup"}, {"name": "Idle", "clip": ""},
                       {"name": "Shooted", "clip": "range_target_shooted"}, {"name": "TimeUp", "clip": "range_target_timeup"}],
            "parameters": [{"name": "Shooted", "type": 0}, {"name": "TimeUp", "type": 1}],
            "transitions": [{"from": "Any", "to": "Shooted", "parameter": "Shooted", "value": True},
                            {"from": "Any", "to": "TimeUp", "parameter": "TimeUp"},
                            {"from": "Popup", "to": "Idle", "exitTime": 1.0}],
            "defaultState": "Popup"}


def health_bar(y):
    return obj("HealthBar", [], [
        sprite("Back", (1.04, 0.16), (0.05, 0.05, 0.07, 0.85), order=40),
        obj("Fill", [], [sprite("Bar", (1.0, 0.11), (0.35, 0.9, 0.35, 1), at=(0.5, 0, -0.01), order=41)], position=(-0.5, 0, -0.01)),
    ], position=(0, y, -0.2), active=False)


def target(name, kind, body, extra=None):
    comps = [target_animator()]
    script = {"type": kind, "anim": ref("", "Animator")}
    children = [obj("Body", [], body)]
    if kind != "ShootedScript":
        script.update({"healthBar": ref("HealthBar"), "healthFill": ref("HealthBar/Fill")})
        children.append(health_bar(extra or 2.1))
    comps.insert(0, script)
    save("content/templates/range/target_%s.json" % name, obj("Target_" + name, comps, children))


def post(h, colour=(0.42, 0.3, 0.2, 1)):
    return sprite("Post", (0.09, h), colour, at=(0, h / 2, 0.05), order=1)


def targets():
    ink = (0.16, 0.2, 0.27, 1)
    paper = (0.93, 0.9, 0.82, 1)
    target("paper_silhouette", "ShootedScript", [
        post(0.5),
        sprite("Paper", (1.15, 1.55), paper, at=(0, 1.25, 0.02), order=2),
        sprite("Torso", (0.92, 0.95), ink, at=(0, 0.95, 0.01), tex="range/disc", order=3),
        sprite("Shoulders", (0.92, 0.5), ink, at=(0, 0.72, 0.01), order=3),
        sprite("Neck", (0.2, 0.2), ink, at=(0, 1.42, 0.01), order=3),
        sprite("Head", (0.44, 0.5), ink, at=(0, 1.66, 0.01), tex="range/disc", order=3),
        sprite("ChestRing", (0.42, 0.42), (0.95, 0.95, 0.95, 0.55), at=(0, 1.05, 0.005), tex="range/disc", order=4),
        sprite("ChestDot", (0.3, 0.3), ink, at=(0, 1.05, 0.004), tex="range/disc", order=5),
        sprite("HeadDot", (0.16, 0.16), (0.9, 0.2, 0.16, 1), at=(0, 1.66, 0.004), tex="range/disc", order=5),
        zone("BodyZone", (0.92, 1.0), 10, (0, 0.95, 0)),
        zone("ChestZone", 0.2, 20, (0, 1.05, -0.01), perfect=True),
        zone("HeadZone", 0.23, 30, (0, 1.66, -0.01), head=True),
        zone("HeadCentre", 0.08, 50, (0, 1.66, -0.02), head=True, perfect=True),
    ])
    rings = [(0.7, (0.96, 0.96, 0.94, 1)), (0.56, (0.12, 0.12, 0.14, 1)), (0.42, (0.2, 0.45, 0.85, 1)), (0.28, (0.86, 0.18, 0.16, 1)), (0.13, (1.0, 0.84, 0.2, 1))]
    target("bullseye", "ShootedScript", [
        sprite("LegL", (0.07, 1.0), (0.42, 0.3, 0.2, 1), at=(-0.35, 0.4, 0.05), rotation=(0, 0, -12), order=1),
        sprite("LegR", (0.07, 1.0), (0.42, 0.3, 0.2, 1), at=(0.35, 0.4, 0.05), rotation=(0, 0, 12), order=1),
    ] + [sprite("Ring%d" % i, (2 * r, 2 * r), c, at=(0, 1.1, 0.02 - 0.002 * i), tex="range/disc", order=2 + i) for i, (r, c) in enumerate(rings)] + [
        zone("Outer", 0.7, 10, (0, 1.1, 0)),
        zone("Middle", 0.42, 20, (0, 1.1, -0.01)),
        zone("Bull", 0.14, 40, (0, 1.1, -0.02), perfect=True),
    ])
    steel = (0.58, 0.6, 0.64, 1)
    target("steel_plate", "HTargetShootedScript", [
        sprite("Stand", (0.12, 0.7), (0.25, 0.25, 0.28, 1), at=(0, 0.35, 0.05), order=1),
        sprite("Rim", (1.0, 1.0), (0.3, 0.32, 0.36, 1), at=(0, 1.05, 0.02), tex="range/disc", order=2),
        sprite("Plate", (0.9, 0.9), steel, at=(0, 1.05, 0.015), tex="range/disc", order=3),
        sprite("Shine", (0.4, 0.4), (0.85, 0.87, 0.9, 0.5), at=(-0.14, 1.2, 0.012), tex="range/disc", order=4),
        sprite("Centre", (0.26, 0.26), (0.95, 0.5, 0.12, 1), at=(0, 1.05, 0.01), tex="range/disc", order=5),
        zone("PlateZone", 0.5, 25, (0, 1.05, 0)),
        zone("CentreZone", 0.14, 40, (0, 1.05, -0.01), perfect=True),
    ], 1.85)
    glass = (0.25, 0.62, 0.3, 0.92)
    target("bottle", "ShootedScript", [obj("Bottle", [], [
        sprite("Crate", (0.9, 0.6), (0.55, 0.38, 0.22, 1), at=(0, 0.3, 0.05), order=1),
        sprite("CrateSlat", (0.9, 0.08), (0.4, 0.27, 0.15, 1), at=(0, 0.38, 0.045), order=2),
        sprite("Glass", (0.42, 0.8), glass, at=(0, 1.0, 0.02), tex="range/disc", order=3),
        sprite("Body", (0.42, 0.5), glass, at=(0, 0.88, 0.02), order=3),
        sprite("Neck", (0.14, 0.42), glass, at=(0, 1.5, 0.02), order=3),
        sprite("Label", (0.42, 0.2), (0.95, 0.88, 0.6, 1), at=(0, 0.9, 0.015), order=4),
        sprite("Glint", (0.06, 0.5), (1, 1, 1, 0.45), at=(-0.11, 1.0, 0.012), order=5),
        zone("BottleZone", (0.46, 1.2), 25, (0, 1.05, 0), perfect=True),
    ], scale=(0.5, 0.5, 0.5))])
    runner = (0.72, 0.26, 0.2, 1)
    target("runner", "ShootedScript", [
        sprite("Trolley", (0.8, 0.2), (0.25, 0.25, 0.28, 1), at=(0, 0.1, 0.05), order=1),
        sprite("WheelL", (0.18, 0.18), (0.1, 0.1, 0.1, 1), at=(-0.28, 0.0, 0.045), tex="range/disc", order=2),
        sprite("WheelR", (0.18, 0.18), (0.1, 0.1, 0.1, 1), at=(0.28, 0.0, 0.045), tex="range/disc", order=2),
        sprite("Torso", (0.8, 0.95), runner, at=(0, 0.85, 0.02), tex="range/disc", order=3),
        sprite("Hips", (0.6, 0.5), runner, at=(0, 0.5, 0.02), order=3),
        sprite("Head", (0.4, 0.46), runner, at=(0, 1.5, 0.02), tex="range/disc", order=3),
        sprite("Stripe", (0.8, 0.1), (1, 0.85, 0.3, 1), at=(0, 0.95, 0.015), order=4),
        zone("BodyZone", (0.8, 1.1), 10, (0, 0.8, 0)),
        zone("ChestZone", 0.18, 20, (0, 0.95, -0.01), perfect=True),
        zone("HeadZone", 0.22, 30, (0, 1.5, -0.01), head=True),
    ])
    olive = (0.3, 0.34, 0.24, 1)
    target("armoured_dummy", "HTargetShootedScriptUndestroy", [
        sprite("Stand", (0.16, 0.6), (0.2, 0.2, 0.22, 1), at=(0, 0.3, 0.05), order=1),
        sprite("Torso", (1.0, 1.1), olive, at=(0, 1.05, 0.03), tex="range/disc", order=2),
        sprite("Vest", (0.8, 0.7), (0.2, 0.23, 0.18, 1), at=(0, 1.0, 0.02), order=3),
        sprite("Plate", (0.5, 0.4), (0.5, 0.52, 0.56, 1), at=(0, 1.05, 0.015), order=4),
        sprite("Helmet", (0.5, 0.5), (0.22, 0.26, 0.18, 1), at=(0, 1.82, 0.02), tex="range/disc", order=3),
        sprite("Visor", (0.36, 0.1), (0.08, 0.08, 0.1, 1), at=(0, 1.78, 0.015), order=4),
        zone("BodyZone", (1.0, 1.1), 10, (0, 1.05, 0)),
        zone("HeadZone", 0.24, 30, (0, 1.82, -0.01), head=True),
    ], 2.35)


def clips():
    save("content/clips/range_target_popup.json", {"length": 0.25, "loop": False, "curves": [
        {"path": "Body", "property": "scale.y", "keys": [[0, 0.05], [0.18, 1.12], [0.25, 1]], "tangents": "smooth"}]})
    save("content/clips/range_target_shooted.json", {"length": 0.35, "loop": False, "curves": [
        {"path": "Body", "property": "scale.y", "keys": [[0, 1], [0.08, 1.05], [0.35, 0.02]], "tangents": "smooth"},
        {"path": "Body", "property": "localEulerAngles.z", "keys": [[0, 0], [0.35, -18]]}]})
    save("content/clips/range_target_timeup.json", {"length": 0.3, "loop": False, "curves": [
        {"path": "Body", "property": "scale.y", "keys": [[0, 1], [0.3, 0.02]], "tangents": "smooth"},
        {"path": "Body", "property": "position.y", "keys": [[0, 0], [0.3, -0.2]]}]})
    save("content/clips/range_flag_wave.json", {"length": 1.2, "loop": True, "curves": [
        {"path": "Cloth", "property": "scale.y", "keys": [[0, 1], [0.3, 0.82], [0.6, 1], [0.9, 0.88], [1.2, 1]], "tangents": "smooth"},
        {"path": "Cloth", "property": "localEulerAngles.z", "keys": [[0, 0], [0.4, -6], [0.8, 3], [1.2, 0]], "tangents": "smooth"}]})
    # A slow figure of eight: the breath and pulse of a held rifle.
    xs = [[t / 8 * 4, 0.07 * __import__("math").sin(t / 8 * 6.2832)] for t in range(9)]
    ys = [[t / 8 * 4, 0.05 * __import__("math").sin(2 * t / 8 * 6.2832)] for t in range(9)]
    save("content/clips/range_scope_sway.json", {"length": 4, "loop": True, "curves": [
        {"path": "", "property": "position.x", "keys": xs, "tangents": "smooth"},
        {"path": "", "property": "position.y", "keys": ys, "tangents": "smooth"}]})


def weapon(name, reticle_colour, drop_marks):
    black = (0, 0, 0, 1)
    r = 3.0  # the glass's radius in world units
    line = reticle_colour
    reticle = [
        sprite("Vignette", (2 * r + 0.1, 2 * r + 0.1), black, tex="range/scope_vignette", order=100),
        sprite("Left", (40, 60), black, at=(-r - 20, 0, 0), order=100),
        sprite("Right", (40, 60), black, at=(r + 20, 0, 0), order=100),
        sprite("Top", (2 * r + 0.2, 30), black, at=(0, r + 15, 0), order=100),
        sprite("Bottom", (2 * r + 0.2, 30), black, at=(0, -r - 15, 0), order=100),
        sprite("CrossH", (2 * r, 0.014), line, at=(0, 0, -0.01), order=101),
        sprite("CrossV", (0.014, 2 * r), line, at=(0, 0, -0.01), order=101),
        sprite("PostL", (r - 1.0, 0.07), line, at=(-(1.0 + r) / 2, 0, -0.01), order=101),
        sprite("PostR", (r - 1.0, 0.07), line, at=((1.0 + r) / 2, 0, -0.01), order=101),
        sprite("PostB", (0.07, r - 1.0), line, at=(0, -(1.0 + r) / 2, -0.01), order=101),
        sprite("Dot", (0.06, 0.06), (1, 0.15, 0.1, 1), at=(0, 0, -0.02), tex="range/disc", order=102),
    ]
    for i in (1, 2, 3, 4):
        for s in (-1, 1):
            reticle.append(sprite("Mil%s%d" % ("L" if s < 0 else "R", i), (0.035, 0.035), line, at=(s * 0.22 * i, 0, -0.01), tex="range/disc", order=101))
    if drop_marks:
        for i in (1, 2, 3):
            reticle.append(sprite("Drop%d" % i, (0.22 - 0.04 * i, 0.014), line, at=(0, -0.26 * i, -0.01), order=101))
    smoke = {"type": "ParticleSystem", "burstCount": 10, "emissionRate": 0, "duration": 0.1, "lifetime": 0.7, "lifetimeRandomness": 0.3,
             "startSpeedMin": 0.4, "startSpeedMax": 1.1, "direction": [0, 1, 0], "spreadAngle": 40, "startSize": 0.35, "endSize": 1.2,
             "startColor": [0.85, 0.85, 0.85, 0.35], "endColor": [0.9, 0.9, 0.9, 0], "gravity": -0.4, "drag": 1.5, "playOnAwake": False}
    comps = [
        {"type": "SniperScript", "vibrateVec": [0, 0.5], "lerbRateForVibrate": 24, "gunTrans": ref("Sway/Gun"), "centerTrans": ref("Sway/Center"),
         "bulletHole": "range/bullet_hole", "fireSound": ref("Audio/Fire", "AudioSource"), "reloadSound": ref("Audio/Reload", "AudioSource"),
         "emptySound": ref("Audio/Empty", "AudioSource"), "smokeEffect": ref("Sway/Gun/Smoke", "ParticleSystem"),
         "bulletPref": "range/bullet_icon", "bulletIconWidth": 18, "shootLayer": (1 << TARGET_LAYER) | (1 << WALL_LAYER)},
        {"type": "ToughScriptForSnipper", "clickDuration": 0.1, "anim": ref("Sway", "Animator")},
    ]
    sway = {"type": "Animator", "states": [{"name": "idle", "clip": "range_scope_sway"}, {"name": "still", "clip": ""}],
            "parameters": [{"name": "IsIdle", "type": 0, "defaultValue": True}],
            "transitions": [{"from": "idle", "to": "still", "parameter": "IsIdle", "value": False},
                            {"from": "still", "to": "idle", "parameter": "IsIdle", "value": True}],
            "defaultState": "idle"}
    save("content/templates/range/weapon_%s.json" % name, obj("Weapon", comps, [
        obj("Sway", [sway], [
            obj("Center", []),
            obj("Gun", [], reticle + [obj("Smoke", [smoke], position=(0, -r + 0.3, -0.05))], position=(0, 0, -200)),
        ]),
        obj("Audio", [], [
            obj("Fire", [{"type": "AudioSource", "clip": "shot", "volume": 0.9}]),
            obj("Reload", [{"type": "AudioSource", "clip": "mag_in"}]),
            obj("Empty", [{"type": "AudioSource", "clip": "trigger_click"}]),
        ]),
    ]))


def scenery(name, backdrop, props):
    # The backdrop takes bullet holes too; it sits far behind the targets.
    save("content/templates/range/scenery_%s.json" % name, obj("Scenery_" + name, [], [
        wall("Backdrop", (48, 24), (1, 1, 1, 1), (0, 1.5, 20), tex="range/backdrop_" + backdrop, order=-100),
        wall("Ground", (48, 12), (0, 0, 0, 0.0), (0, -9.5, 19.5), order=-99),
    ] + props))


def flag(name, at, colour, pole=1.6):
    anim = {"type": "Animator", "states": [{"name": "wave", "clip": "range_flag_wave"}], "defaultState": "wave"}
    return obj(name, [anim, {"type": "RandomAnimTime", "_animName": "wave"}], [
        sprite("Pole", (0.06, pole), (0.25, 0.25, 0.28, 1), at=(0, pole / 2, 0), order=-22),
        obj("Cloth", [], [sprite("Sheet", (0.7, 0.4), colour, at=(0.35, 0, 0), order=-21)], position=(0.03, pole - 0.22, -0.01)),
    ], position=at)


def fan(name, at, size, speed, colour=(0.3, 0.32, 0.36, 1)):
    return obj(name, [{"type": "AutoRotation", "_speed": speed}], [
        sprite("BladeA", (size, size * 0.16), colour, order=-20),
        sprite("BladeB", (size * 0.16, size), colour, order=-20),
        sprite("Hub", (size * 0.25, size * 0.25), (0.15, 0.15, 0.17, 1), at=(0, 0, -0.01), tex="range/disc", order=-19),
    ], position=at)


def sceneries():
    wood, dark = (0.5, 0.36, 0.22, 1), (0.36, 0.25, 0.15, 1)
    sand = (0.62, 0.55, 0.38, 1)
    fence = [wall("Fence%d" % i, (0.16, 1.6), wood, (-12 + i * 2.4, -1.6, 6), order=-30) for i in range(11)]
    scenery("training_yard", "training_yard", fence + [
        wall("Rail", (26, 0.14), dark, (0, -1.2, 6), order=-29),
        wall("Rail2", (26, 0.14), dark, (0, -2.0, 6), order=-29),
        wall("Berm", (30, 1.4), (0.45, 0.38, 0.25, 1), (0, -3.6, 3), order=-25),
        flag("Windsock", (-9.5, -2.6, 5), (0.95, 0.45, 0.15, 1), 2.2),
        flag("RangeFlag", (9.5, -2.6, 5), (0.85, 0.15, 0.12, 1), 2.2),
    ] + [sprite("Sandbag%d" % i, (1.3, 0.55), sand, at=(-13 + i * 1.25, -3.05, 2.9), tex="range/disc", order=-24) for i in range(22)])
    brick, roof = (0.45, 0.33, 0.3, 1), (0.3, 0.3, 0.34, 1)
    scenery("city_rooftops", "city_rooftops", [
        wall("BlockL", (7, 6), brick, (-10, -3.5, 8), order=-40),
        wall("BlockR", (8, 7), (0.38, 0.36, 0.42, 1), (10, -3, 8), order=-40),
        wall("Tower", (1.6, 2.2), (0.5, 0.42, 0.32, 1), (-8.5, 1.6, 7), order=-38),
        wall("TowerLegs", (1.2, 1.2), (0.2, 0.2, 0.22, 1), (-8.5, -0.1, 7), order=-39),
        wall("Unit1", (1.4, 0.8), (0.65, 0.66, 0.7, 1), (8.6, 0.9, 7), order=-37),
        fan("Fan1", (8.6, 0.9, 6.9), 0.6, 240),
        fan("Vent", (-11.5, -1.4, 7.9), 1.0, 120, (0.55, 0.5, 0.48, 1)),
        flag("Flag", (6.8, -3.1, 5), (0.2, 0.4, 0.8, 1), 2.0),
        wall("Parapet", (34, 1.2), roof, (0, -3.7, 3), order=-25),
        wall("ParapetCap", (34, 0.18), (0.5, 0.5, 0.55, 1), (0, -3.05, 2.9), order=-24),
    ])
    scenery("harbour_at_dusk", "harbour_at_dusk", [
        wall("ContainerA", (4.5, 2.2), (0.62, 0.22, 0.18, 1), (-9.5, -2.4, 8), order=-40),
        wall("ContainerB", (4.5, 2.2), (0.16, 0.36, 0.55, 1), (-9.0, -0.2, 8), order=-40),
        wall("ContainerC", (4.5, 2.2), (0.2, 0.45, 0.3, 1), (9.5, -2.4, 8), order=-40),
        wall("Quay", (34, 1.3), (0.3, 0.3, 0.33, 1), (0, -3.7, 3), order=-25),
        flag("Pennant", (-7.2, -1.3, 7.5), (0.9, 0.8, 0.2, 1), 1.4),
        flag("Ensign", (11.8, -1.3, 7.5), (0.8, 0.2, 0.25, 1), 1.4),
    ] + [sprite("Bollard%d" % i, (0.4, 0.6), (0.12, 0.12, 0.14, 1), at=(-12 + i * 4, -2.9, 2.9), order=-24) for i in range(7)])
    scenery("desert_long_range", "desert_long_range", [
        wall("RockL", (5, 2.4), (0.55, 0.42, 0.3, 1), (-11, -2.3, 8), tex="range/disc", order=-40),
        wall("RockR", (6, 3), (0.5, 0.38, 0.28, 1), (11.5, -2.0, 8), tex="range/disc", order=-40),
        wall("Barrel1", (0.7, 1.0), (0.45, 0.22, 0.15, 1), (-8, -1.6, 7), order=-38),
        wall("Barrel2", (0.7, 1.0), (0.2, 0.35, 0.5, 1), (8.5, -1.4, 7), order=-38),
        wall("Dune", (34, 1.4), (0.72, 0.6, 0.42, 1), (0, -3.7, 3), tex="range/disc", order=-25),
        sprite("Mast", (0.12, 4.0), (0.5, 0.5, 0.52, 1), at=(-13.5, -0.5, 9), order=-41),
        fan("Turbine", (-13.5, 1.5, 8.9), 2.0, 60, (0.85, 0.85, 0.86, 1)),
        flag("Marker", (13.0, -2.8, 5), (0.95, 0.35, 0.1, 1), 1.8),
    ])


def small_templates():
    save("content/templates/range/bullet_hole.json", obj("BulletHole", [
        {"type": "SpriteRenderer", "sprite": "range/bullet_hole", "color": [1, 1, 1, 1], "size": [0.14, 0.14], "sortingOrder": 30}]))
    save("content/templates/range/bullet_icon.json", obj("BulletIcon", [
        rect((0, 0.5), (0, 0.5), (0, 0.5), (0, 0), (18, 54)),
        {"type": "Image", "sprite": "range/bullet_icon", "color": [1, 1, 1, 1], "raycastTarget": False}]))
    save("content/templates/range/popup_text.json", obj("PopupText", [
        rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (300, 70), (700, 80))], [
        obj("Shadow", [rect((0, 0), (1, 1), (0.5, 0.5), (3, -3), (0, 0)),
                       {"type": "Text", "text": "", "fontSize": 46, "alignment": 4, "bold": True, "wrap": False, "color": [0, 0, 0, 0.6], "raycastTarget": False}]),
        obj("Label", [rect((0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0)),
                      {"type": "Text", "text": "", "fontSize": 46, "alignment": 4, "bold": True, "wrap": False, "color": [1.0, 0.86, 0.3, 1], "raycastTarget": False}]),
    ]))


# --- UI ---

def rect(amin, amax, pivot, pos, size):
    return {"type": "RectTransform", "anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size)}


def ui(name, amin, amax, pivot, pos, size, comps=(), children=None, active=None):
    return obj(name, [rect(amin, amax, pivot, pos, size)] + list(comps), children, active=active)


def image(colour, sprite_name=None, raycast=False, sliced=False):
    i = {"type": "Image", "color": list(colour), "raycastTarget": raycast}
    if sprite_name:
        i["sprite"] = sprite_name
    if sliced:
        i.update({"imageType": 1, "spriteSize": [64, 64], "border": [24, 24, 24, 24], "pixelsPerUnit": 0.5})
    return i


def text(s, size, colour=(0.95, 0.96, 0.98, 1), align=4, bold=True):
    return {"type": "Text", "text": s, "fontSize": size, "alignment": align, "color": list(colour), "bold": bold, "wrap": False, "raycastTarget": False}


def fill(name, comps=(), children=None, active=None):
    return ui(name, (0, 0), (1, 1), (0.5, 0.5), (0, 0), (0, 0), comps, children, active)


def label(name, s, size, colour=(0.95, 0.96, 0.98, 1), align=4, pos=(0, 0), box=(0, 0), anchor=(0.5, 0.5), bold=True):
    return ui(name, anchor, anchor, (0.5, 0.5), pos, box, [text(s, size, colour, align, bold)])


def button(name, anchor, pos, size, colour, icon=None, caption=None, round_=False, active=None, caption_size=34):
    children = []
    if icon:
        children.append(ui("Icon", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0 if not caption else 12), (size[1] * 0.5, size[1] * 0.5), [image((1, 1, 1, 1), icon)]))
    if caption:
        children.append(ui("Caption", (0, 0), (1, 1), (0.5, 0.5), (0, 0 if not icon else -size[1] * 0.3), (0, 0), [text(caption, caption_size)]))
    img = image(colour, "ui/circle" if round_ else "ui/rounded", raycast=True, sliced=not round_)
    return ui(name, anchor, anchor, (0.5, 0.5), pos, size, [img, {"type": "Button"}], children, active)


PANEL = (0.09, 0.1, 0.13, 0.92)


def pause_button():
    b = button("Pause", (1, 1), (-80, -60), (96, 96), PANEL, round_=True)
    b["children"] = [ui("Bar%d" % i, (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (x, 0), (14, 42), [image((1, 1, 1, 1))]) for i, x in enumerate((-12, 12))]
    return b
ACCENT = (1.0, 0.56, 0.14, 1)


def hud():
    top = ui("Top", (0, 1), (1, 1), (0.5, 1), (0, 0), (0, 120), [image((0, 0, 0, 0.55), "ui/fade")], [
        label("Level", "LEVEL 1", 44, anchor=(0, 0.5), pos=(200, 0), box=(340, 80), align=3),
        ui("ScoreBox", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), (440, 90), [image(PANEL, "ui/pill_large")], [
            label("Score", "0", 58, ACCENT, align=5, pos=(-105, 0), box=(190, 80)),
            label("Required", "/ 0", 40, (0.8, 0.82, 0.86, 1), align=3, pos=(105, -2), box=(190, 80)),
        ]),
        label("Timer", "TIME LEFT: 60", 40, anchor=(1, 0.5), pos=(-330, 0), box=(380, 80), align=5),
    ])
    bullets = ui("Bullets", (0, 0), (0, 0), (0, 0.5), (40, 80), (160, 90), [image(PANEL, "ui/rounded", sliced=True)], [
        ui("Icons", (0, 0.5), (0, 0.5), (0, 0.5), (0, 0), (0, 60)),
    ])
    hud_children = [
        top,
        pause_button(),
        bullets,
        label("Count", "x0", 44, anchor=(0, 0), pos=(110, 165), box=(160, 60), align=3),
        button("Reload", (0, 0), (330, 175), (120, 120), PANEL, icon="ui/reload", round_=True),
        button("Fire", (1, 0), (-190, 190), (250, 250), (0.86, 0.2, 0.16, 0.95), icon="ui/fire", round_=True),
        button("Switch", (1, 0), (-430, 110), (150, 110), PANEL, icon="ui/switch", caption="SWITCH", caption_size=22),
        button("Input", (1, 0), (-430, 250), (150, 110), PANEL, caption="Accler", caption_size=30),
        label("Toast", "", 44, (1.0, 0.9, 0.4, 1), pos=(0, -210), box=(1000, 70)),
        ui("PreviewFrame", (1, 1), (1, 1), (1, 1), (-24, -134), (404, 232), [image((0.9, 0.9, 0.9, 0.9), "ui/rounded_outline", sliced=True)], active=False),
    ]
    script = {"type": "GamePlayPannelScript",
              "lvlNumberTxt": ref("Canvas/HUD/Top/Level", "Text"), "toastTxt": ref("Canvas/HUD/Toast", "Text"), "toastTime": 1.5,
              "timerText": ref("Canvas/HUD/Top/Timer", "Text"), "pannelTrans": ref("Canvas/HUD/Bullets/Icons"), "startPos": [14, 0],
              "bulletsPanel": ref("Canvas/HUD/Bullets", "RectTransform"), "totalBulletText": ref("Canvas/HUD/Count", "Text"),
              "inputText": ref("Canvas/HUD/Input/Caption", "Text"), "reqiredTxt": ref("Canvas/HUD/Top/ScoreBox/Required", "Text"),
              "scoreTxt": ref("Canvas/HUD/Top/ScoreBox/Score", "Text"), "fireButton": ref("Canvas/HUD/Fire", "Button"),
              "reloadButton": ref("Canvas/HUD/Reload", "Button"), "switchButton": ref("Canvas/HUD/Switch", "Button"),
              "inputButton": ref("Canvas/HUD/Input", "Button"), "pauseButton": ref("Canvas/HUD/Pause", "Button")}
    return fill("HUD", [script], hud_children)


def card(name, size, children, comps=()):
    return fill(name, list(comps), [
        fill("Dim", [image((0, 0, 0, 0.62), raycast=True)]),
        ui("Card", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), size, [image(PANEL[:3] + (1,), "ui/rounded", sliced=True)], children),
    ], active=False)


def pause():
    p = "Canvas/Pause/Card/"
    return card("Pause", (620, 620), [
        label("Title", "PAUSED", 64, anchor=(0.5, 1), pos=(0, -80), box=(500, 90)),
        button("Resume", (0.5, 0.5), (0, 60), (420, 110), ACCENT, caption="RESUME", caption_size=40),
        button("Restart", (0.5, 0.5), (0, -80), (420, 110), (0.22, 0.25, 0.31, 1), caption="RESTART", caption_size=40),
        button("Levels", (0.5, 0.5), (0, -220), (420, 110), (0.22, 0.25, 0.31, 1), caption="LEVELS", caption_size=40),
    ], [{"type": "PausePannelScript", "resumeButton": ref(p + "Resume", "Button"), "restartButton": ref(p + "Restart", "Button"),
         "levelsButton": ref(p + "Levels", "Button")}])


def game_over():
    p = "Canvas/GameOver/Card/"
    stars = []
    for i, (x, y, s) in enumerate([(-150, -10, 120), (0, 20, 150), (150, -10, 120)]):
        stars.append(ui("S%d" % i, (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (x, y), (s, s), [image((1.0, 0.78, 0.2, 1), "range/star_empty")], [
            ui("Effect", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), (s, s), [image((1.0, 0.82, 0.25, 1), "range/star")], active=False)]))
    script = {"type": "GameOverPannel", "starImg": [ref(p + "Stars/S%d" % i, "Image") for i in range(3)],
              "effectStarImg": [ref(p + "Stars/S%d/Effect" % i, "Image") for i in range(3)],
              "Buttons": ref(p + "Buttons"), "rewardItem": ref(p + "Reward"), "NextLevelButton": ref(p + "Buttons/Next"),
              "reqiredTxt": ref(p + "Needed/Value", "Text"), "reward": ref(p + "Reward/Amount", "Text"), "scoreText": ref(p + "Score/Value", "Text"),
              "topScoreText": ref(p + "Best", "Text"), "CurrentLevel": ref(p + "Level", "Text"), "Status": ref(p + "Status", "Text"),
              "restartButton": ref(p + "Buttons/Restart", "Button"), "nextButton": ref(p + "Buttons/Next", "Button"),
              "levelsButton": ref(p + "Buttons/Levels", "Button")}
    grey = (0.7, 0.73, 0.78, 1)
    return card("GameOver", (900, 860), [
        label("Level", "LEVEL 1", 44, grey, anchor=(0.5, 1), pos=(0, -60), box=(600, 60)),
        label("Status", "COMPLETED", 76, ACCENT, anchor=(0.5, 1), pos=(0, -135), box=(800, 90)),
        ui("Stars", (0.5, 1), (0.5, 1), (0.5, 0.5), (0, -290), (500, 170), [], stars),
        ui("Score", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (-170, -20), (300, 130), [], [
            label("Caption", "SCORE", 30, grey, pos=(0, 35), box=(300, 40)), label("Value", "0", 64, pos=(0, -20), box=(300, 70))]),
        ui("Needed", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (170, -20), (300, 130), [], [
            label("Caption", "NEEDED", 30, grey, pos=(0, 35), box=(300, 40)), label("Value", "0", 64, pos=(0, -20), box=(300, 70))]),
        label("Best", "BEST 0", 34, grey, pos=(0, -112), box=(400, 50)),
        ui("Reward", (0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, -180), (200, 64), [image((0.2, 0.5, 0.25, 1), "ui/pill")], [
            ui("Icon", (0, 0.5), (0, 0.5), (0.5, 0.5), (40, 0), (44, 44), [image((1, 1, 1, 1), "ui/gift")]),
            label("Amount", "+0", 38, pos=(20, 0), box=(120, 60))]),
        ui("Buttons", (0.5, 0), (0.5, 0), (0.5, 0), (0, 50), (840, 120), [{"type": "HorizontalLayoutGroup", "spacing": 30, "childAlignment": 4}], [
            button("Restart", (0.5, 0.5), (-280, 0), (250, 110), (0.22, 0.25, 0.31, 1), caption="RETRY", caption_size=38),
            button("Levels", (0.5, 0.5), (0, 0), (250, 110), (0.22, 0.25, 0.31, 1), caption="LEVELS", caption_size=38),
            button("Next", (0.5, 0.5), (280, 0), (250, 110), ACCENT, caption="NEXT", caption_size=38),
        ], active=False),
    ], [script])


def scene():
    canvas = obj("Canvas", [
        rect((0.5, 0.5), (0.5, 0.5), (0.5, 0.5), (0, 0), (100, 100)),
        {"type": "Canvas", "sortOrder": 10, "matchWidthOrHeight": 1},
        {"type": "UIManagerScript", "playPannel": ref("Canvas/HUD"), "gameOverPannel": ref("Canvas/GameOver"), "pausePannelGO": ref("Canvas/Pause"),
         "popupText": "range/popup_text", "popupParent": ref("Canvas/Popups")},
    ], [hud(), fill("Popups"), pause(), game_over()])
    level = obj("Level", [{"type": "RangeLevelManager", "gamePlayPannelScript": ref("Canvas/HUD", "GamePlayPannelScript"),
                           "cityEnvironmentTragetTrans": ref("Level/Scenery"), "tragetManagerTragetTrans": ref("Level/Layout"),
                           "gunTragetTrans": ref("Level/GunPoint"), "camTransform": ref("MainCamera"), "outsideVec": [0, -12],
                           "lerbRateForChange": 40, "waitForChange": 0.25, "idlePosForAcc": [0, 0.7], "sensitivityForAccel": 12,
                           "switchWeapon": ref("Canvas/HUD/Switch"), "cameraPreview": ref("PreviewCamera"), "previewPlane": ref("Canvas/HUD/PreviewFrame")}],
                [obj("Scenery", []), obj("Layout", []), obj("GunPoint", [])])
    cams = [
        obj("MainCamera", [{"type": "Camera", "orthographic": True, "orthographicSize": 3.2, "nearClipPlane": 0.3, "farClipPlane": 1000,
                            "clearColor": [0.05, 0.05, 0.06, 1], "depth": 0, "tag": "MainCamera"}], position=(0, 0, -333)),
        # The view the scope's reach and the finger's world points come from; it draws nothing.
        obj("InputCamera", [{"type": "Camera", "orthographic": True, "orthographicSize": 8, "nearClipPlane": 0.3, "farClipPlane": 0.31,
                             "clearColor": [0, 0, 0, 1], "depth": -10, "tag": "InputCamera"}], position=(0, 0, -333)),
        obj("PreviewCamera", [{"type": "Camera", "orthographic": True, "orthographicSize": 8, "nearClipPlane": 0.3, "farClipPlane": 300,
                               "clearColor": [0.05, 0.05, 0.06, 1], "depth": 5, "viewport": {"x": 0.7875, "y": 0.7, "w": 0.2, "h": 0.2}, "tag": "PreviewCamera"}],
            position=(0, 0, -150), active=False),
    ]
    save("content/scenes/ShootingRange.json", {"objects": [{"name": "Managers", "template": "app/managers"}] + cams + [level, canvas]})


if __name__ == "__main__":
    targets()
    clips()
    weapon("marksman_rifle", (0.05, 0.05, 0.05, 1), False)
    weapon("assault_rifle", (0.05, 0.05, 0.05, 1), False)
    weapon("long_range_sniper", (0.05, 0.05, 0.05, 1), True)
    sceneries()
    small_templates()
    scene()
