#!/usr/bin/env python3
"""Writes assets/scenes/main.json, the game's prepared scene.

The scene is generated so that its layout is reproducible and reviewable:
edit this file, run it, and commit both. Positions are in metres, with the
player's rig at the origin looking along +Z. UI panels use a small scale so
their children are laid out in panel pixels.
"""
import json
import math
import os
import sys

GAZE_LAYER = 5          # bars, cards and the ship's console
GAZE_MASK = 1 << GAZE_LAYER
UI_SCALE = 0.005        # 200 panel pixels a metre
COLLISION_RADIUS = 150.0
WARNING_RADIUS = 120.0
# Full thrust along the ship's motion adds 6.4 m/s^2, so a ship can cross the
# whole play area and meet the boundary at sqrt(2 * 6.4 * 300) = 62 m/s. Beyond
# the boundary it still thrusts outward, and the push must stop it within 30 %
# of the radius (45 m): 6.4 + 62^2 / (2 * 45) = 49, and a margin.
PUSHBACK_FORCE = 55.0


def obj(name, components=(), children=(), pos=(0, 0, 0), rot=(0, 0, 0), scale=(1, 1, 1),
        tag=None, layer=0, active=True):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if layer:
        o["layer"] = layer
    if not active:
        o["active"] = False
    if tuple(pos) != (0, 0, 0):
        o["position"] = [round(float(v), 4) for v in pos]
    if tuple(rot) != (0, 0, 0):
        o["rotation"] = [round(float(v), 4) for v in rot]
    if tuple(scale) != (1, 1, 1):
        o["scale"] = [round(float(v), 5) for v in scale]
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def comp(type_, **fields):
    c = {"type": type_}
    c.update(fields)
    return c


def ref(path):
    return "@" + path


def text(name, s, pos=(0, 0, 0), size=(500, 60), font=40, color=(1, 1, 1, 1), align="center", active=True):
    return obj(name, [comp("Text", text=s, fontSize=font, color=list(color), alignment=align, size=list(size))],
               pos=pos, active=active)


def bar(name, label, path, pos, panel=None, size=(360, 70), duration=2.0, grow=1.0):
    """A gaze bar: collider on the gaze layer, a fill image and a label. `grow`
    enlarges it all, for a bar that keeps its size on a smaller panel."""
    size = tuple(round(v * grow, 2) for v in size)
    fields = {"duration": duration, "fillImage": ref(path + "/Fill")}
    if panel:
        fields["panel"] = ref(panel)
    return obj(name, [
        comp("GazeTarget"),
        comp("BoxCollider", isTrigger=True, size=[size[0], size[1], round(20 * grow, 2)]),
        comp("Image", sprite="sprite:bar_empty", size=list(size)),
        comp("SelectionBar", **fields),
    ], children=[
        obj("Fill", [comp("Image", sprite="sprite:bar_filled", size=list(size), fillAmount=0.0, filled=True)],
            pos=(0, 0, -1)),
        text("Label", label, pos=(0, 0, -2), size=size, font=round(34 * grow, 2)),
    ], pos=pos, layer=GAZE_LAYER)


def panel(name, components, children, pos, scale=UI_SCALE, size=(700, 500), active=True, fade_speed=1.5,
          deactivate_after_fade=False, alpha=1.0, fit=False):
    comps = [comp("Canvas", size=list(size), background=[0.03, 0.06, 0.12, 0.82]),
             comp("CanvasGroup", alpha=alpha),
             comp("PanelFader", speed=fade_speed)]
    if deactivate_after_fade:
        comps.append(comp("FadeOutDeactivate"))
    if fit:  # the main menu's panels: whole on a window's narrowest view
        comps.append(comp("FitToView"))
    comps.extend(components)
    return obj(name, comps, children, pos=pos, scale=(scale, scale, scale), active=active)


# ---- levels ---------------------------------------------------------------

PALETTE = [
    (0.30, 0.95, 1.00), (1.00, 0.78, 0.25), (0.55, 1.00, 0.45), (1.00, 0.45, 0.75), (0.70, 0.55, 1.00),
    (1.00, 0.55, 0.30), (0.40, 0.80, 1.00), (0.95, 1.00, 0.40), (1.00, 0.35, 0.40), (0.60, 1.00, 0.85),
]


def collectible(name, pos, color, radius=1.2):
    return obj(name, [
        comp("SphereCollider", isTrigger=True, radius=radius),
        comp("MeshRenderer", mesh="collectible", halo=True, color=[*color, 1.0], emission=0.8),
        comp("Rotator", rotationSpeed=[0, 90, 0]),
        comp("TriggerObject", points=1, audioClip="clip:pickup"),
    ], pos=pos)


def well(name, pos, radius, gravity):
    return obj(name, [
        comp("SphereCollider", isTrigger=True, radius=1.0),
        comp("MeshRenderer", mesh="well", shader="well", color=[0.55, 0.35, 1.0, 0.35], emission=0.6),
        comp("GravitationalPull", gravity=gravity),
    ], pos=pos, scale=(radius, radius, radius))


def level_root(n, title, children):
    return obj(f"Level{n}", [comp("LevelDetails", levelNumber=n, goldTimeScore=0, silverTimeScore=0,
                                  bronzeTimeScore=0, levelName=title)], children, active=False)


def points_line(count, start, step):
    return [(start[0] + step[0] * i, start[1] + step[1] * i, start[2] + step[2] * i) for i in range(count)]


def level_layouts():
    """Each level as (title, collectibles, extra objects). Positions are world positions."""
    levels = []
    # 1. A straight line: learn to thrust and coast.
    levels.append(("First Light", points_line(5, (0, 0, 12), (0, 0, 10)), []))
    # 2. A ring ahead: learn to turn.
    ring = [(18 * math.cos(a), 18 * math.sin(a), 45) for a in [i * 2 * math.pi / 8 for i in range(8)]]
    levels.append(("Halo", ring, []))
    # 3. A spiral reaching forward.
    spiral = [(14 * math.cos(i * 0.8), 14 * math.sin(i * 0.8), 15 + i * 7) for i in range(10)]
    levels.append(("Corkscrew", spiral, []))
    # 4. Rising and falling.
    wave = [((i - 4.5) * 10, 22 * math.sin(i * 0.9), 35 + 8 * math.cos(i * 0.5)) for i in range(10)]
    levels.append(("Undertow", wave, []))
    # 5. A gravity well to swing around.
    sling = [(0, 0, 25), (22, 0, 60), (0, 0, 95), (-22, 0, 60), (0, 18, 60), (0, -18, 60)]
    levels.append(("Slingshot", sling, [well("Well", (0, 0, 60), 30, 0.35)]))
    # 6. A carousel: collectibles carried round by a spinning frame.
    levels.append(("Carousel", [], ["carousel"]))
    # 7. Tumblers: arms spun by random rotators.
    levels.append(("Tumblers", [], ["tumblers"]))
    # 8. Along the edge of the play area.
    edge_r = 112.0
    edge = [(edge_r * math.sin(a), 10 * math.sin(3 * a), edge_r * math.cos(a))
            for a in [-0.6 + i * 0.2 for i in range(7)]]
    levels.append(("Event Horizon", edge, []))
    # 9. Two wells: a figure of eight.
    eight = [(-30, 0, 40), (-30, 0, 80), (0, 0, 60), (30, 0, 40), (30, 0, 80), (-48, 0, 60), (48, 0, 60)]
    levels.append(("Binary", eight, [well("WellA", (-30, 0, 60), 24, 0.3), well("WellB", (30, 0, 60), 24, 0.3)]))
    # 10. Everything at once.
    grand = [(0, 0, 15), (12, 8, 35), (-14, -6, 50), (0, 20, 70), (25, 0, 90), (-25, 10, 95), (0, -20, 100),
             (40, 5, 60), (-40, -5, 60), (0, 0, 118)]
    levels.append(("Grand Tour", grand, [well("Well", (0, 0, 60), 22, 0.25), "grandCarousel"]))
    return levels


def build_levels():
    roots = []
    for n, (title, points, extras) in enumerate(level_layouts(), start=1):
        color = PALETTE[n - 1]
        children = [collectible(f"Collectible{i + 1}", p, color) for i, p in enumerate(points)]
        for e in extras:
            if e == "carousel":
                arms = [collectible(f"Collectible{i + 1}", (22 * math.cos(i * math.pi / 4), 0,
                                                            22 * math.sin(i * math.pi / 4)), color)
                        for i in range(8)]
                children.append(obj("Carousel", [comp("Rotator", rotationSpeed=[0, 12, 0])], arms, pos=(0, 0, 55)))
                children.append(collectible("Collectible9", (0, 0, 55), color))
            elif e == "tumblers":
                for k, centre in enumerate([(-20, 0, 35), (20, 0, 55), (0, 15, 80)]):
                    arms = [collectible(f"Collectible{2 * k + j + 1}", (9 if j == 0 else -9, 0, 0), color)
                            for j in range(2)]
                    children.append(obj(f"Tumbler{k + 1}", [comp("RandomRotator", minimumRotationSpeed=10,
                                                                 maximumRotationSpeed=25)], arms, pos=centre))
            elif e == "grandCarousel":
                arms = [collectible(f"Orbiter{i + 1}", (10 * math.cos(i * 2.094), 0, 10 * math.sin(i * 2.094)),
                                    color) for i in range(3)]
                children.append(obj("Orbit", [comp("Rotator", rotationSpeed=[0, 18, 0])], arms, pos=(0, 0, 60)))
            else:
                children.append(e)
        for child in children:
            if any(c["type"] == "GravitationalPull" for c in child.get("components", [])):
                # Its hum grows as the ship sinks into it.
                child["components"] += [comp("AudioSource", clip="clip:wellhum", loop=True, volume=0),
                                        comp("WellHum", listener=ref("/Player"),
                                             hum=ref(f"/Levels/Level{n}/{child['name']}"))]
        roots.append(level_root(n, title, children))
    return roots


def level_titles():
    return [t for t, _, _ in level_layouts()]


# ---- menus ------------------------------------------------------------------

# The player's settings: (key, label, on/off). Each row steps one key of the
# settings file; the order is the panel's, two columns top to bottom.
SETTING_ROWS = [
    ("volume", "Master volume", False),
    ("effectsVolume", "Effects volume", False),
    ("mouseSensitivity", "Mouse sensitivity", False),
    ("invertY", "Invert Y", True),
    ("fieldOfView", "Field of view (window)", False),
    ("gazeFillTime", "Gaze fill time", False),
    ("selectByClick", "Select by click", True),
    ("comfortVignette", "Comfort vignette", True),
    ("cameraShake", "Camera shake", True),
]
# The second page: how a headset, a pad, a window and a page are played.
# Choices of two names flip on one bar; the stick turn steps.
SETTING_ROWS_MORE = [
    ("pointWith", "Point with", True),
    ("thrustToward", "Thrust toward", True),
    ("snapTurn", "Stick turn", False),
    ("haptics", "Haptics", True),
    ("pauseOnFocusLoss", "Pause when away", True),
    ("canvasMegapixels", "Page resolution", False),
]


def setting_row(key, label, toggle, pos, parent="/Menus/Settings"):
    """A label and either a "-" bar, the value and a "+" bar, or one bar that flips an on/off setting."""
    path = parent + "/" + key
    # Steps are small moves, so their bars fill in half a standard bar's time.
    if toggle:
        bars = [bar("Toggle", "", path + "/Toggle", (170, 0, 0), panel="/Menus/Settings", size=(200, 64),
                    duration=1.0)]
        stepper = comp("SettingStepper", key=key, moreSlider=ref(path + "/Toggle"),
                       valueText=ref(path + "/Toggle/Label"))
    else:
        bars = [bar("Less", "-", path + "/Less", (60, 0, 0), panel="/Menus/Settings", size=(70, 64), duration=1.0),
                text("Value", "", pos=(170, 0, 0), size=(140, 60), font=32),
                bar("More", "+", path + "/More", (280, 0, 0), panel="/Menus/Settings", size=(70, 64), duration=1.0)]
        stepper = comp("SettingStepper", key=key, lessSlider=ref(path + "/Less"), moreSlider=ref(path + "/More"),
                       valueText=ref(path + "/Value"))
    return obj(key, [stepper], [text("Label", label, pos=(-150, 0, 0), size=(290, 60), font=30, align="left")]
               + bars, pos=pos)


def setting_place(col, row):
    return ((col * 2 - 1) * 320 - 10, 270 - row * 95, 0)


def name_row(pos, parent):
    """The board name: its bar shows the name and opens the name keyboard."""
    path = parent + "/playerName"
    return obj("playerName", [
        comp("SettingStepper", key="playerName", moreSlider=ref(path + "/Edit"), valueText=ref(path + "/Edit/Label")),
    ], [
        text("Label", "Name on the board", pos=(-150, 0, 0), size=(290, 60), font=30, align="left"),
        bar("Edit", "", path + "/Edit", (170, 0, 0), panel="/Menus/Settings", size=(200, 64), duration=1.0),
    ], pos=pos)


# The name keyboard's character keys, row by row (letters as typed in lower case).
KEYBOARD_ROWS = ["1234567890", "qwertyuiop", "asdfghjkl-", "zxcvbnm_"]
KEY_NAMES = {"-": "Minus", "_": "Underscore"}


def key_path(c):
    return "/Menus/NameKeyboard/Key" + KEY_NAMES.get(c, c.upper())


def build_name_keyboard():
    """A gaze keyboard for the board name: short bars, one per character."""
    keys, chars = [], ""
    for r, row in enumerate(KEYBOARD_ROWS):
        for k, c in enumerate(row):
            x = (k - (len(row) - 1) / 2) * 118
            keys.append(bar(key_path(c).rsplit("/", 1)[1], c.upper() if c.isalpha() else c, key_path(c),
                            (x, 150 - r * 100, 0), panel="/Menus/NameKeyboard", size=(104, 84), duration=0.75))
            chars += c
    p = "/Menus/NameKeyboard/"
    specials = [
        bar("Shift", "Shift", p + "Shift", (-380, -250, 0), panel="/Menus/NameKeyboard", size=(220, 80),
            duration=0.75),
        bar("Space", "Space", p + "Space", (-60, -250, 0), panel="/Menus/NameKeyboard", size=(340, 80),
            duration=0.75),
        bar("Delete", "Delete", p + "Delete", (290, -250, 0), panel="/Menus/NameKeyboard", size=(260, 80),
            duration=0.75),
        bar("Save", "Save", p + "Save", (-190, -370, 0), panel="/Menus/NameKeyboard", size=(320, 76), duration=1.0),
        bar("Cancel", "Cancel", p + "Cancel", (190, -370, 0), panel="/Menus/NameKeyboard", size=(320, 76),
            duration=1.0),
    ]
    return panel("NameKeyboard", [
        comp("NameKeyboard", keys=[ref(key_path(c)) for c in chars], characters=chars,
             shiftKey=ref(p + "Shift"), spaceKey=ref(p + "Space"), deleteKey=ref(p + "Delete"),
             saveKey=ref(p + "Save"), cancelKey=ref(p + "Cancel"), nameText=ref(p + "Name"),
             messageText=ref(p + "Message"), mainMenuManager=ref("/MenuSystem")),
    ], [
        text("Title", "Your name on the board", pos=(0, 390, 0), size=(900, 80), font=60),
        text("Name", "", pos=(0, 300, 0), size=(900, 80), font=60, color=(0.6, 0.9, 1, 1)),
        text("Message", "", pos=(0, 235, 0), size=(1100, 40), font=28, color=(0.85, 0.85, 0.9, 1)),
    ] + keys + specials, pos=(0, 0.3, 4.0), size=(1300, 920), active=False, alpha=0.0, fit=True)


def build_settings_panel():
    rows = []
    for i, (key, label, toggle) in enumerate(SETTING_ROWS):
        rows.append(setting_row(key, label, toggle, setting_place(i // 5, i % 5)))
    more = obj("More", [], [
        setting_row(key, label, toggle, setting_place(i // 3, i % 3), parent="/Menus/Settings/More")
        for i, (key, label, toggle) in enumerate(SETTING_ROWS_MORE)
    ] + [name_row(setting_place(0, 3), "/Menus/Settings/More")], active=False)
    # In the free place at the foot of the right column, on either page.
    page_bar = bar("PageBar", "More settings", "/Menus/Settings/PageBar", (setting_place(1, 4)[0] + 30, -110, 0),
                   panel="/Menus/Settings", size=(400, 64), duration=1.0)
    confirm = obj("Confirm", [], [
        text("Question", "Delete every best time and medal?", pos=(0, 22, 0), size=(900, 50), font=34,
             color=(1, 0.85, 0.45, 1)),
        text("AlsoGone", "Attempts, ghosts and rivals go too", pos=(0, -16, 0), size=(900, 36), font=26,
             color=(0.85, 0.85, 0.9, 1)),
        bar("YesBar", "Yes, reset", "/Menus/Settings/Confirm/YesBar", (-210, -75, 0), panel="/Menus/Settings",
            size=(320, 70)),
        bar("NoBar", "No, keep them", "/Menus/Settings/Confirm/NoBar", (210, -75, 0), panel="/Menus/Settings",
            size=(320, 70)),
    ], pos=(0, -200, 0), active=False)
    return panel("Settings", [
        comp("SettingsMenu", resetScoresSlider=ref("/Menus/Settings/ResetBar"),
             confirmation=ref("/Menus/Settings/Confirm"),
             confirmResetSlider=ref("/Menus/Settings/Confirm/YesBar"),
             cancelResetSlider=ref("/Menus/Settings/Confirm/NoBar"), resetDone=ref("/Menus/Settings/ResetDone"),
             pageSlider=ref("/Menus/Settings/PageBar"), pageLabel=ref("/Menus/Settings/PageBar/Label"),
             firstPage=[ref("/Menus/Settings/" + key) for key, _, _ in SETTING_ROWS],
             secondPage=ref("/Menus/Settings/More"), toSecondPage="More settings", toFirstPage="Back to page 1"),
    ], [
        text("Title", "Settings", pos=(0, 380, 0), size=(700, 90), font=72),
    ] + rows + [more, page_bar] + [
        bar("ResetBar", "Reset all scores", "/Menus/Settings/ResetBar", (0, -210, 0), panel="/Menus/Settings"),
        confirm,
        text("ResetDone", "Every best time and medal was reset", pos=(0, -275, 0), size=(900, 44), font=30,
             color=(0.6, 1, 0.7, 1), active=False),
        bar("BackBar", "Back", "/Menus/Settings/BackBar", (0, -370, 0), panel="/Menus/Settings"),
    ], pos=(0, 0.3, 4.0), size=(1300, 920), active=False, alpha=0.0, fit=True)


def build_menus(n_levels):
    start = panel("Start", [], [
        text("Title", "GAZEFLIGHT", pos=(0, 170, 0), size=(700, 110), font=96, color=(0.55, 0.9, 1, 1)),
        text("Hint", "Look at a bar and hold the touchpad until it fills", pos=(0, 80, 0), size=(700, 40), font=26,
             color=(0.8, 0.85, 0.95, 1)),
        bar("LevelSelectBar", "Play", "/Menus/Start/LevelSelectBar", (0, -20, 0), panel="/Menus/Start"),
        bar("SettingsBar", "Settings", "/Menus/Start/SettingsBar", (0, -130, 0), panel="/Menus/Start"),
    ], pos=(0, 0.1, 3.2), size=(800, 520), fit=True)
    settings = build_settings_panel()
    name_keyboard = build_name_keyboard()

    cards = []
    for n in range(1, n_levels + 1):
        col, row = (n - 1) % 5, (n - 1) // 5
        x, y = (col - 2) * 250, 120 - row * 250
        path = f"/Menus/LevelSelect/Level{n}"
        cards.append(obj(f"Level{n}", [
            comp("GazeTarget"),
            comp("BoxCollider", isTrigger=True, size=[220, 220, 20]),
            comp("Image", sprite="sprite:panel", size=[220, 220]),
            comp("SelectionBar", duration=2.0, fillImage=ref(path + "/Fill"), panel=ref("/Menus/LevelSelect")),
            comp("HoverHighlight"),
            comp("LevelInfo", levelNumber=n, levelDetails=ref(f"/Levels/Level{n}")),
            comp("LevelProgressBars", levelInfo=ref(path), barEmpty="sprite:bar_empty", barFilled="sprite:bar_filled",
                 bar01=ref(path + "/Bar01"), bar02=ref(path + "/Bar02"), bar03=ref(path + "/Bar03"),
                 medalText=ref(path + "/Medal")),
        ], [
            obj("Fill", [comp("Image", sprite="sprite:bar_filled", size=[220, 14], fillAmount=0.0, filled=True)],
                pos=(0, -95, -1)),
            text("Number", str(n), pos=(0, 30, -2), size=(200, 90), font=80),
            text("Name", level_titles()[n - 1], pos=(0, -25, -2), size=(210, 34), font=24,
                 color=(0.8, 0.9, 1, 1)),
            obj("Bar01", [comp("Image", sprite="sprite:bar_empty", size=[50, 14])], pos=(-60, -65, -1)),
            obj("Bar02", [comp("Image", sprite="sprite:bar_empty", size=[50, 14])], pos=(0, -65, -1)),
            obj("Bar03", [comp("Image", sprite="sprite:bar_empty", size=[50, 14])], pos=(60, -65, -1)),
            text("Medal", "", pos=(0, 88, -2), size=(200, 28), font=22),
        ], pos=(x, y, 0), layer=GAZE_LAYER))
    level_select = panel("LevelSelect", [
        comp("LevelSelectManager", levels=[ref(f"/Menus/LevelSelect/Level{n}") for n in range(1, n_levels + 1)],
             mainMenuManager=ref("/MenuSystem"), scoreInfoText=ref("/Menus/LevelSelect/ScoreInfo"),
             achievementInfoText=ref("/Menus/LevelSelect/AchievementInfo"),
             worldBestText=ref("/Menus/LevelSelect/WorldBest"), yourRankText=ref("/Menus/LevelSelect/YourRank")),
    ], cards + [
        text("Title", "Choose a level", pos=(0, 330, 0), size=(900, 80), font=60),
        text("ScoreInfo", "", pos=(0, -280, 0), size=(1200, 50), font=36),
        text("AchievementInfo", "", pos=(0, -335, 0), size=(1200, 44), font=30, color=(1, 0.85, 0.45, 1)),
        # The world's board of the gazed level, when a board server is set.
        text("WorldBest", "", pos=(-290, -378, 0), size=(700, 34), font=26, color=(0.6, 0.9, 1, 1)),
        text("YourRank", "", pos=(390, -378, 0), size=(560, 34), font=26, color=(0.6, 0.9, 1, 1)),
        bar("BackBar", "Back", "/Menus/LevelSelect/BackBar", (0, -430, 0), panel="/Menus/LevelSelect"),
    ], pos=(0, 0.3, 4.0), size=(1400, 980), active=False, alpha=0.0, fit=True)

    input_block = obj("InputBlock", [comp("BoxCollider", isTrigger=True, size=[12, 8, 0.1])], pos=(0, 0, 2.0),
                      layer=GAZE_LAYER, active=False)
    # A quiet bed under the menus; it stops with them when a level starts.
    menus = obj("Menus", [comp("AudioSource", clip="clip:ambient", loop=True, playOnAwake=True, volume=0.25)],
                [start, settings, level_select, name_keyboard, input_block])
    system = obj("MenuSystem", [
        comp("MainMenuManager", startSlider=ref("/Menus/Start/LevelSelectBar"),
             settingsSlider=ref("/Menus/Start/SettingsBar"),
             levelSelectBackButton=ref("/Menus/LevelSelect/BackBar"),
             settingsBackButton=ref("/Menus/Settings/BackBar"), m_VRInput=ref("/Input"),
             startMenuFader=ref("/Menus/Start"), settingsFader=ref("/Menus/Settings"),
             levelSelectFader=ref("/Menus/LevelSelect"), nameSlider=ref("/Menus/Settings/More/playerName/Edit"),
             nameKeyboardFader=ref("/Menus/NameKeyboard"), fadeTime=0.8, gameManager=ref("/GameManager"),
             bestTime=ref("/Menus/LevelSelect/ScoreInfo"), startHint=ref("/Menus/Start/Hint"),
             inputBlock=ref("/Menus/InputBlock"),
             mainMenuLevel=ref("/Menus")),
    ])
    return [menus, system]


CAPTION_COLOR = (0.78, 0.9, 1.0, 1.0)


def hud_value(name, caption, x):
    o = text(name, "", pos=(x, -0.3, 1.1), size=(300, 60), font=40)
    o["children"] = [text("Caption", caption, pos=(0, 0.058, 0), size=(0.3, 0.05), font=0.036, color=CAPTION_COLOR)]
    o["children"][0]["components"][0]["caption"] = True
    return o


def console_value(name, x, source):
    """The ship's console repeats a HUD label on its sloped face."""
    o = obj(name, [comp("Text", source=ref(source), fontSize=0.075, color=[0.55, 1.0, 0.75, 1],
                        alignment="center", size=[0.36, 0.09])],
            # The caption too repeats the HUD's, so both show only in play.
            [obj("Caption", [comp("Text", source=ref(source + "/Caption"), caption=True, fontSize=0.04,
                                  color=list(CAPTION_COLOR),
                                  alignment="center", size=[0.3, 0.05])], pos=(0, 0.068, 0))],
            pos=(x, 0.092, 0.0), rot=(71.6, 0, 0))
    return o


def race_record_bar():
    """Shown by the board when the level's board has an entry to race."""
    o = bar("RaceRecordBar", "Race the record", "/Screens/Start/RaceRecordBar", (0, -125, 0), panel="/Screens/Start",
            size=(420, 60), grow=BAR_GROW)
    o["active"] = False
    return o


# The in-level screens are drawn a little smaller than the menus, so they
# fit the narrowest view the window offers (a field of view of 50 degrees:
# 25 above and below the middle).
SCREEN_SCALE = 0.0042
# The bars stay where they always were, as large as they were: the autopilot
# begins each run looking at the start bar, and how long it takes to reach
# the finish screen's bars sets when the next level begins, so the medal
# times (measured by it) hold only with them unchanged.
BAR_GROW = UI_SCALE / SCREEN_SCALE
START_BAR_AT = (0, -0.975, 3.2)
FINISH_BARS_AT = (1.0, -1.075, 3.2)  # Replay on the left, Menu on the right


def build_screens():
    finish_bar_x = round(FINISH_BARS_AT[0] / SCREEN_SCALE, 2)
    start = panel("Start", [], [
        text("Title", "Ready?", pos=(0, 265, 0), size=(700, 80), font=64),
        text("LevelName", "", pos=(0, 205, 0), size=(700, 40), font=34, color=(0.8, 0.9, 1, 1)),
        text("HighScore", "", pos=(0, 160, 0), size=(700, 50), font=36),
        text("AchievementTimes", "", pos=(0, 30, 0), size=(700, 210), font=30, color=(1, 0.85, 0.45, 1)),
        race_record_bar(),
        bar("StartBar", "Start", "/Screens/Start/StartBar", (0, -215, 0), panel="/Screens/Start", grow=BAR_GROW),
        # A newcomer's first run is told how to fly (GameMenuManager).
        text("Lesson", "", pos=(0, -285, 0), size=(780, 36), font=26, color=(0.7, 1, 0.8, 1)),
    ], pos=(0, round(START_BAR_AT[1] + 215 * SCREEN_SCALE, 4), START_BAR_AT[2]), scale=SCREEN_SCALE, size=(800, 640),
       active=False, alpha=0.0, deactivate_after_fade=True)
    finish = panel("Finish", [
        comp("ShareBest", shareSlider=ref("/Screens/Finish/ShareBar"), resultText=ref("/Screens/Finish/ShareResult"),
             gameManager=ref("/GameManager")),
    ], [
        text("Title", "Finished!", pos=(0, 275, 0), size=(700, 80), font=64, color=(0.55, 0.9, 1, 1)),
        # Beside the title, for a run that beat the best before it.
        text("NewBest", "", pos=(285, 272, 0), size=(260, 44), font=32, color=(1, 0.85, 0.3, 1)),
        text("CurrentScore", "", pos=(0, 205, 0), size=(700, 50), font=38),
        text("HighScore", "", pos=(0, 152, 0), size=(700, 50), font=34),
        # The run against the best before it, coloured by the time trial.
        text("Difference", "", pos=(0, 110, 0), size=(700, 40), font=30),
        text("AchievementTimes", "", pos=(0, -5, 0), size=(700, 200), font=28, color=(1, 0.85, 0.45, 1)),
        text("Medal", "", pos=(0, -150, 0), size=(700, 56), font=46),
        # What the world's board made of a new best, when its answer comes.
        text("BoardRank", "", pos=(0, -182, 0), size=(760, 30), font=24, color=(0.6, 0.9, 1, 1)),
        bar("ReplayBar", "Replay", "/Screens/Finish/ReplayBar", (-finish_bar_x, -235, 0), panel="/Screens/Finish",
            size=(320, 70), grow=BAR_GROW),
        bar("MenuBar", "Menu", "/Screens/Finish/MenuBar", (finish_bar_x, -235, 0), panel="/Screens/Finish",
            size=(320, 70), grow=BAR_GROW),
        # Below the two, out of the way of a glance from one to the other.
        bar("ShareBar", "Share my best", "/Screens/Finish/ShareBar", (0, -330, 0), panel="/Screens/Finish",
            size=(300, 56), grow=BAR_GROW),
        text("ShareResult", "", pos=(0, -385, 0), size=(860, 34), font=26, color=(0.6, 0.9, 1, 1)),
    ], pos=(0, round(FINISH_BARS_AT[1] + 235 * SCREEN_SCALE, 4), FINISH_BARS_AT[2]), scale=SCREEN_SCALE,
       size=(880, 840), active=False, alpha=0.0, deactivate_after_fade=True)
    pause = panel("Pause", [], [
        text("Title", "Paused", pos=(0, 175, 0), size=(600, 90), font=72),
        bar("ResumeBar", "Resume", "/Screens/Pause/ResumeBar", (0, 55, 0)),
        bar("RestartBar", "Restart", "/Screens/Pause/RestartBar", (0, -55, 0)),
        bar("MenuBar", "Menu", "/Screens/Pause/MenuBar", (0, -165, 0)),
    ], pos=(0, 0, 10), scale=0.012, size=(700, 530), active=False, fade_speed=10)
    # The count and the stopwatch ride with the view, low in it, where a
    # glance finds them wherever the player looks.
    # Each carries a small caption just above it, shown and hidden with it.
    hud = obj("HUD", [
        comp("CollectibleCues", gameManager=ref("/GameManager"), levelManager=ref("/GameManager"),
             view=ref("/Player/Head"), pointer=ref("/Player/Head/Pointer"), burst=ref("/Effects/Burst"),
             countLabel=ref("/Player/Head/HUD/Count"), whoosh=ref("/Player/Whoosh")),
    ], [
        hud_value("Count", "GEMS", -0.32),
        hud_value("Timer", "TIME", 0.32),
        # The difference to the best run at each pick-up, for a moment.
        text("Split", "", pos=(0, -0.22, 1.1), size=(300, 60), font=40, active=False),
        # Said while a hold from before play is ignored; the ship sets its text.
        text("Prompt", "", pos=(0, -0.12, 1.1), size=(300, 60), font=40, color=(1, 0.85, 0.45, 1), active=False),
        # The first seconds of a newcomer's first run, high in view.
        text("Lesson", "", pos=(0, 0.2, 1.1), size=(300, 60), font=40, color=(0.7, 1, 0.8, 0.95)),
    ])
    board_screens = comp("BoardScreens", gameManager=ref("/GameManager"), startCanvas=ref("/Screens/Start"),
                         finishCanvas=ref("/Screens/Finish"), raceRecordBar=ref("/Screens/Start/RaceRecordBar"),
                         raceRecordText=ref("/Screens/Start/RaceRecordBar/Label"),
                         finishRankText=ref("/Screens/Finish/BoardRank"))
    screens = obj("Screens", [
        comp("GameMenuManager", player=ref("/Player"), startScreenFader=ref("/Screens/Start"),
             finishScreenFader=ref("/Screens/Finish"), finishCanvas=ref("/Screens/Finish"),
             startCanvas=ref("/Screens/Start"), pauseCanvas=ref("/Screens/Pause"), gameManager=ref("/GameManager"),
             startHighScore=ref("/Screens/Start/HighScore"),
             achievementTimesText=ref("/Screens/Start/AchievementTimes"),
             finishCurrentScore=ref("/Screens/Finish/CurrentScore"),
             finishHighScore=ref("/Screens/Finish/HighScore"),
             finishAchievementTimesText=ref("/Screens/Finish/AchievementTimes"),
             startSlider=ref("/Screens/Start/StartBar"), startLevelName=ref("/Screens/Start/LevelName"),
             finishMedal=ref("/Screens/Finish/Medal"), replaySlider=ref("/Screens/Finish/ReplayBar"),
             goToMenuSlider=ref("/Screens/Finish/MenuBar"), resumeSlider=ref("/Screens/Pause/ResumeBar"),
             pauseGoToMenuSlider=ref("/Screens/Pause/MenuBar"),
             pauseRestartSlider=ref("/Screens/Pause/RestartBar"), finishNewBest=ref("/Screens/Finish/NewBest"),
             startLesson=ref("/Screens/Start/Lesson"), playLesson=ref("/Player/Head/HUD/Lesson")),
        board_screens,
    ], [start, finish, pause])
    return screens, hud


def build_player(hud):
    # The HUD hangs from the head.
    for child in hud["children"]:
        child["components"][0]["fontSize"] = 0.065
        child["components"][0]["size"] = [0.5, 0.08]
    for child in hud["children"]:
        if child["name"] == "Prompt":
            child["components"][0]["size"] = [1.0, 0.08]
        if child["name"] == "Lesson":
            child["components"][0]["size"] = [1.8, 0.06]
            child["components"][0]["fontSize"] = 0.042
    head = obj("Head", [
        comp("Camera", nearClipPlane=0.05, farClipPlane=3000, fieldOfView=75),
        comp("HeadTracker"),
        comp("GazeRaycaster", maxDistance=500, layerMask=GAZE_MASK),
        comp("CameraShake", speed=20, magnitude=0.04),
        comp("ScreenFader", duration=0.8),
        comp("PerlinShake", duration=1.0, speed=20, magnitude=0.5),
    ], [
        obj("Reticle", [comp("MeshRenderer", mesh="ring", shader="reticle", color=[1, 1, 1, 0.9]),
                        comp("Reticle", view=ref("/Player/Head"), defaultDistance=8, size=0.012)]),
        hud,
        # What the page around the game says, readable in the headset.
        # High in view, above the menus' titles, on a board dark enough to
        # read over any of them.
        obj("Messages", [comp("MessagePanel", text=ref("/Player/Head/Messages/Board/Text"),
                              board=ref("/Player/Head/Messages/Board"), seconds=10, lines=2)], [
            obj("Board", [comp("Image", sprite="sprite:white", color=[0.03, 0.05, 0.1, 0.94], size=[0.9, 0.18])], [
                text("Text", "", pos=(0, 0, -0.002), size=(0.86, 0.16), font=0.04, color=(1, 0.9, 0.6, 1)),
            ], active=False),
        ], pos=(0, 0.56, 1.1)),
        # Toward the nearest gem when none is in view (CollectibleCues).
        obj("Pointer", [comp("MeshRenderer", mesh="arrow", shader="overlay", color=[1, 0.8, 0.3, 1], emission=0.85,
                             enabled=False)], scale=(0.035, 0.035, 0.035)),
    ], pos=(0, 0, 0), tag="MainCamera")
    # The cockpit seen from the seat: the console (the ship's gaze target,
    # with the count and the time on its face), the hull's nose beyond it
    # and the canopy frame around the pilot.
    ship = obj("Ship", [
        comp("MeshRenderer", mesh="console", color=[0.2, 0.24, 0.32, 1], emission=0.05),
        comp("GazeTarget"),
        comp("SphereCollider", isTrigger=True, radius=0.35),
        comp("AudioSource", clip="clip:hover", volume=0.5),
        comp("SpaceShipButton", spaceship=ref("/Player/Ship"), audioSource=ref("/Player/Ship"),
             gameManager=ref("/GameManager")),
    ], [
        console_value("Count", -0.2, "/Player/Head/HUD/Count"),
        console_value("Timer", 0.2, "/Player/Head/HUD/Timer"),
    ], pos=(0, -0.75, 0.55), layer=GAZE_LAYER)
    hull = obj("Hull", [comp("MeshRenderer", mesh="ship", color=[0.35, 0.42, 0.55, 1], emission=0.05)],
               pos=(0, -0.95, 1.1), scale=(1.4, 1.4, 1.4))
    canopy = obj("Canopy", [comp("MeshRenderer", mesh="canopy", color=[0.3, 0.34, 0.42, 1], emission=0.04)])
    sounds = [obj("Drive", [comp("AudioSource", clip="clip:drive", loop=True, volume=0),
                            comp("FlightSounds", body=ref("/Player"), drive=ref("/Player/Drive"),
                                 ambient=ref("/Player/Ambient"))]),
              obj("Ambient", [comp("AudioSource", clip="clip:ambient", loop=True, volume=0)]),
              obj("Whoosh", [comp("AudioSource", clip="clip:whoosh", volume=0.6)])]
    dust = obj("Dust", [comp("MeshRenderer", mesh="quad", shader="dust", color=[0.75, 0.85, 1.0, 0.9]),
                        comp("SpaceDust", body=ref("/Player"), count=700, box=40, streakSeconds=0.06)])
    marker = obj("VelocityMarker", [
        comp("MeshRenderer", mesh="arrow", color=[0.4, 1, 0.6, 0.9], emission=0.7),
        comp("VelocityMarker", velocityMarkerParent=ref("/Player/VelocityMarker"), playerRigidbody=ref("/Player")),
    ], pos=(0, -0.45, 1.2), scale=(0.12, 0.12, 0.12))
    arrows = obj("Arrows", [], [
        obj("Left", [comp("MeshRenderer", mesh="arrow", color=[1, 0.8, 0.3, 0.9], emission=0.6)], pos=(-1.1, 0, 2.6),
            rot=(0, 30, 0), scale=(0.15, 0.15, 0.15)),
        obj("Right", [comp("MeshRenderer", mesh="arrow", color=[1, 0.8, 0.3, 0.9], emission=0.6)], pos=(1.1, 0, 2.6),
            rot=(0, -30, 0), scale=(0.15, 0.15, 0.15)),
    ], active=False)
    hud["name"] = "HUD"
    return obj("Player", [
        comp("Rigidbody", mass=1.0),
        comp("SphereCollider", radius=0.6),
        comp("AudioSource", clip="clip:engine", loop=True, volume=0.5, pitch=0.6),
        comp("CameraController", audioSource=ref("/Player"), finishPerspectiveTransform=ref("/FinishView"),
             target=ref("/Player/Head"), cameraShake=ref("/Player/Head"),
             releasePrompt=ref("/Player/Head/HUD/Prompt"), m_Rigidbody=ref("/Player"),
             m_VRInput=ref("/Input"), thrust=320, thrustPower=1.5, negativeSpeedMultiplier=40,
             minimumThrustPitch=0.6, maximumThrustPitch=1.4),
    ], [head, ship, hull, canopy, dust, *sounds, marker, arrows], tag="Player")


def build_scene(medals):
    levels = build_levels()
    for root, (gold, silver, bronze) in zip(levels, medals):
        d = root["components"][0]
        d["goldTimeScore"], d["silverTimeScore"], d["bronzeTimeScore"] = gold, silver, bronze
    screens, hud = build_screens()
    objects = [
        obj("Sky", [comp("MeshRenderer", mesh="starfield", shader="sky", color=[1, 1, 1, 1], emission=1)], scale=(1500,) * 3),
        obj("Input", [comp("HeadsetInput")]),
        build_player(hud),
        obj("FinishView"),
        obj("Effects", [], [obj("Burst", [comp("MeshRenderer", mesh="quad", shader="burst", color=[1, 1, 1, 0])])]),
        obj("GameManager", [
            comp("AudioSource", volume=0.75),
            comp("GameManager", sceneToLoad="main", victorySound="clip:victory", audioSource=ref("/GameManager"),
                 velocityMarkerParent=ref("/Player/VelocityMarker"), cameraDummy=ref("/Player"),
                 m_VRInput=ref("/Input"), cameraFade=ref("/Player/Head"), cameraController=ref("/Player"),
                 levelManager=ref("/GameManager"), gameMenuManager=ref("/Screens"),
                 mainMenuManager=ref("/MenuSystem"), gameTimer=ref("/GameManager"),
                 GUIArrows=ref("/Player/Arrows"), objectsToCollectText=ref("/Player/Head/HUD/Count"),
                 timerText=ref("/Player/Head/HUD/Timer"), timeTrial=ref("/GameManager")),
            comp("LevelManager", level=[ref(f"/Levels/Level{n}") for n in range(1, len(levels) + 1)]),
            comp("GameTimer", timerText=ref("/Player/Head/HUD/Timer")),
            comp("TimeTrial", gameTimer=ref("/GameManager"), ship=ref("/Player/Hull"), ghost=ref("/Ghost"),
                 rival=ref("/Rival"), rivalName=ref("/Rival/Name"), splitText=ref("/Player/Head/HUD/Split"),
                 finishDifferenceText=ref("/Screens/Finish/Difference")),
        ], tag="GameManager"),
        # Your best run and a friend's, flown again as see-through hulls the
        # size of your own (the time trial records the hull's pose).
        obj("Ghost", [comp("MeshRenderer", mesh="ship", shader="lit", halo=True, color=[0.55, 0.85, 1.0, 0.35],
                           emission=0.5)], scale=(1.4, 1.4, 1.4), active=False),
        obj("Rival", [comp("MeshRenderer", mesh="ship", shader="lit", halo=True, color=[1.0, 0.6, 0.3, 0.35],
                           emission=0.5)],
            # Whose record it is, when a board's record is raced.
            [obj("Name", [comp("Text", text="", fontSize=0.3, color=[1.0, 0.75, 0.45, 1], alignment="center",
                               size=[3.0, 0.4])], pos=(0, 0.7, 0))],
            scale=(1.4, 1.4, 1.4), active=False),
        obj("Boundary", [
            comp("MeshRenderer", mesh="gridSphere", shader="grid", color=[0.3, 0.7, 1, 1], enabled=False),
            comp("AudioSource", clip="clip:warning", loop=True, volume=0),
            comp("PlayableArea", collisionRadius=COLLISION_RADIUS, warningRadius=WARNING_RADIUS, pushbackForce=PUSHBACK_FORCE,
                 playerRigidbody=ref("/Player"), playerTransform=ref("/Player"), audioSource=ref("/Boundary")),
        ], scale=(COLLISION_RADIUS,) * 3),
        *build_menus(len(levels)),
        screens,
        # Opaque: the menu behind must not show through the question.
        obj("QuitDialog", [comp("Canvas", size=[640, 380], background=[0.1, 0.03, 0.05, 1.0]),
                           comp("CanvasGroup", alpha=1)], [
            text("Question", "Quit Gazeflight?", pos=(0, 110, 0), size=(600, 80), font=56),
            bar("QuitBar", "Quit", "/QuitDialog/QuitBar", (0, -10, 0)),
            bar("CancelBar", "Cancel", "/QuitDialog/CancelBar", (0, -110, 0)),
        ], pos=(0, 0, 2.5), scale=(UI_SCALE,) * 3, active=False),
        obj("UiSounds", [comp("UiSounds", hover=ref("/UiSounds/Hover"), fill=ref("/UiSounds/Fill"),
                              confirm=ref("/UiSounds/Confirm"))], [
            obj("Hover", [comp("AudioSource", clip="clip:hover", volume=0.35)]),
            obj("Fill", [comp("AudioSource", clip="clip:fill", volume=0.3)]),
            obj("Confirm", [comp("AudioSource", clip="clip:confirm", volume=0.5)]),
        ]),
        obj("QuitSystem", [comp("QuitDialog", quitBar=ref("/QuitDialog/QuitBar"),
                                cancelBar=ref("/QuitDialog/CancelBar"), panel=ref("/QuitDialog"),
                                view=ref("/Player/Head"), distance=2.5)]),
        obj("Levels", [], levels),
    ]
    return {"name": "main", "objects": objects}


# Medal times come from the racing autopilot (`--racing`): it never brakes for
# a pick-up and flies a line through each toward the next, with perfect aim
# but a human's head-turn rate. MEASURED holds, per level, its best finishing
# time over seeds 1 to 4 (the seed moves the random spinners); gold is at most
# 10 % over it, silver 40 % and bronze, which the careful demo autopilot and a
# newcomer reach, twice it. Each is rounded down to a tenth of a second.
#
# To measure again after changing a level or the ship:
#   python3 tools/make_scene.py --measure build/default/gazeflight
# plays the whole game four times headless, rewrites MEASURED below and the
# scene; commit both.
MEASURED = [4.09, 16.12, 14.78, 21.86, 18.70, 20.02, 15.88, 20.09, 19.36, 35.06]
MEASURE_SEEDS = (1, 2, 3, 4)


def medal_times(measured):
    def down(t):
        return math.floor(t * 10 + 1e-6) / 10
    return [(down(t * 1.1), down(t * 1.4), down(t * 2.0)) for t in measured]


def measure(binary):
    """The racing autopilot's best time of each level over MEASURE_SEEDS."""
    import subprocess
    import tempfile
    best = {}
    with tempfile.TemporaryDirectory() as tmp:
        for seed in MEASURE_SEEDS:
            prefs = os.path.join(tmp, f"records{seed}.sqlite3")
            subprocess.run([binary, "--headless", "--racing", "--seed", str(seed), "--seconds", "3000",
                            "--prefs", prefs], check=True, stdout=subprocess.DEVNULL)
            out = subprocess.run([binary, "records", "--json", "--prefs", prefs], check=True,
                                 capture_output=True, text=True).stdout
            for level in json.loads(out)["levels"]:
                n, t = level["level"], level["bestTime"]
                best[n] = min(best.get(n, t), t)
            print(f"seed {seed}: " + " ".join(f"{best.get(n, 0):.2f}" for n in sorted(best)), file=sys.stderr)
    return [round(best[n], 2) for n in sorted(best)]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    measured = MEASURED
    if len(sys.argv) == 3 and sys.argv[1] == "--measure":
        measured = measure(sys.argv[2])
        me = os.path.abspath(__file__)
        with open(me) as f:
            src = f.read()
        start = src.index("MEASURED = [")
        end = src.index("]", start) + 1
        with open(me, "w") as f:
            f.write(src[:start] + "MEASURED = [" + ", ".join(f"{t:.2f}" for t in measured) + "]" + src[end:])
    elif len(sys.argv) != 1:
        sys.exit("usage: make_scene.py [--measure GAZEFLIGHT_BINARY]")
    out = os.path.join(root, "assets", "scenes", "main.json")
    scene = build_scene(medal_times(measured))
    with open(out, "w") as f:
        json.dump(scene, f, indent=1)
        f.write("\n")
    print(f"wrote {os.path.relpath(out, root)}", file=sys.stderr)


if __name__ == "__main__":
    main()
