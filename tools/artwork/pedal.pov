// The Halvane pedal, seen from straight above by an orthographic camera.
//
// One world unit is one pixel of the skin image: world x is image x, world -z is image y, and
// world y points up at the camera, so every landmark below lands on the exact pixel that the
// plug-in's definition names. Pixel (i, j) covers x in [i, i + 1) and z in (-(j + 1), -j].
//
// Declared from the command line:
//   Part  0: the skin, with the lever reduced to its mounting nut
//         1: the lever's frame region with the handle (for the handle's shadow)
//         2: the lever's frame region without the handle
//         3: the handle alone, everything else invisible (rendered with alpha)
//   Frame 0: handle up, 1: pointing at the viewer, 2: handle down

#version 3.7;

#ifndef (Part) #declare Part = 0; #end
#ifndef (Frame) #declare Frame = 0; #end

global_settings
{
    assumed_gamma 1.0
    max_trace_level 8
    ambient_light rgb 1
}

// ---------------------------------------------------------------------------------------------
// Layout, in skin pixels.

#declare BodyLeft = 65;
#declare BodyTop = 15;
#declare BodyRight = 1185;
#declare BodyBottom = 1205;
#declare BodyHeight = 60;
#declare BodyCornerRadius = 46;
#declare BodyEdgeRadius = 16;

#declare KnobY = array[5] { 210, 210, 210, 211, 211 }
#declare KnobX = array[5] { 245, 432, 625, 817, 1010 }
#declare KnobLabel = array[5] { "Field", "Current", "Flux", "Induction", "Mix" }
#declare KnobClipRadius = 61;

#declare FootX = 630;
#declare FootY = 829;
#declare LedX = 625;
#declare LedY = 736;
#declare LeverX = 950;
#declare LeverY = 400;
#declare LeverFrameLeft = 900;
#declare LeverFrameTop = 335;
#declare LeverFrameWidth = 100;
#declare LeverFrameHeight = 130;

#macro At (X, Y, H) <X, H, -Y> #end

// ---------------------------------------------------------------------------------------------
// Camera and light.

#if (Part = 0)
    #declare ViewLeft = 0;
    #declare ViewTop = 0;
    #declare ViewWidth = 1254;
    #declare ViewHeight = 1254;
#else
    #declare ViewLeft = LeverFrameLeft;
    #declare ViewTop = LeverFrameTop;
    #declare ViewWidth = LeverFrameWidth;
    #declare ViewHeight = LeverFrameHeight;
#end

camera
{
    orthographic
    location At (ViewLeft + ViewWidth / 2, ViewTop + ViewHeight / 2, 2000)
    direction <0, -1, 0>
    right <ViewWidth, 0, 0>
    up <0, 0, ViewHeight>
}

// A studio: a large soft box above the top left, a weak fill from the lower right.
#declare KeyLight = light_source
{
    At (330, -420, 1500)
    color rgb <1.0, 0.97, 0.92> * 2.3
    fade_distance 1500
    fade_power 2
    area_light <420, 0, 0>, <0, 0, 420>, 5, 5
    adaptive 1
    circular
    orient
}
#declare FillLight = light_source
{
    At (1500, 1500, 700)
    color rgb <0.75, 0.8, 0.9> * 0.22
    shadowless
}
light_source { KeyLight }
light_source { FillLight }

// What shiny parts reflect: a dim studio with the soft box and a strip light on the right.
// It is a sphere seen only in reflections rather than a sky, so that renders with alpha keep a
// transparent ground.
#declare StudioRadius = 100000;
sphere
{
    At (627, 627, 0), StudioRadius
    hollow
    pigment
    {
        gradient y
        color_map
        {
            [0.00 color rgb 0.01]
            [0.50 color rgb 0.03]
            [0.70 color rgb 0.10]
            [1.00 color rgb 0.22]
        }
        scale 2 * StudioRadius
        translate At (627, 627, -StudioRadius)
    }
    finish { ambient 0 diffuse 0 emission 1 }
    no_image no_shadow
}
#declare Reflector = finish { ambient 0 diffuse 0 emission 1 }
disc
{
    At (330, -420, 1500), <-0.3, 1, -0.3>, 650
    pigment { color rgb 1.6 }
    finish { Reflector }
    no_image no_shadow
}
box
{
    At (1900, -200, 200), At (2000, 1500, 900)
    pigment { color rgb 0.9 }
    finish { Reflector }
    no_image no_shadow
}

// The ground the pedal stands on is pure black in the picture.
plane
{
    y, -BodyHeight - 1
    pigment { color rgb 0 }
    finish { ambient 0 diffuse 0 specular 0 }
    #if (Part = 3) no_image #end
}

// ---------------------------------------------------------------------------------------------
// Materials.

#declare Paint = texture
{
    pigment { color rgb <0.010, 0.050, 0.049> }
    normal { granite 0.06 scale 3 }
    finish
    {
        ambient 0.02
        diffuse 0.75
        specular 0.55
        roughness 0.022
        metallic 0.6
        reflection { 0.02, 0.07 }
        conserve_energy
    }
}
// Fine metal flakes under the clear coat.
#declare PaintFlakes = texture
{
    pigment
    {
        crackle solid
        color_map
        {
            [0.0 color rgbt <0.45, 0.62, 0.58, 1.0>]
            [0.93 color rgbt <0.45, 0.62, 0.58, 1.0>]
            [0.97 color rgbt <0.50, 0.72, 0.68, 0.55>]
            [1.0 color rgbt <0.65, 0.85, 0.80, 0.30>]
        }
        scale 1.4
    }
    finish { ambient 0 diffuse 0.4 specular 0.9 roughness 0.002 }
}
#declare BodyTexture = texture { Paint } texture { PaintFlakes }

#declare Ink = texture
{
    pigment { color rgb <0.80, 0.74, 0.60> }
    normal { granite 0.03 scale 2 }
    finish { ambient 0.02 diffuse 0.62 specular 0.12 roughness 0.05 }
}
#declare CopperInk = texture
{
    pigment { color rgb <0.72, 0.36, 0.17> }
    finish { ambient 0.02 diffuse 0.55 specular 0.7 roughness 0.02 metallic 0.8 reflection { 0.15 metallic } }
}
#declare DarkInk = texture
{
    pigment { color rgb <0.012, 0.010, 0.009> }
    finish { ambient 0 diffuse 0.6 specular 0.15 roughness 0.04 }
}
#declare Chrome = texture
{
    pigment { color rgb <0.78, 0.78, 0.80> }
    finish { ambient 0 diffuse 0.12 specular 0.9 roughness 0.004 metallic reflection { 0.62, 0.8 metallic } }
}
#declare Steel = texture
{
    pigment { color rgb <0.62, 0.62, 0.64> }
    normal { onion 0.12 scale 0.7 }
    finish { ambient 0 diffuse 0.35 specular 0.6 roughness 0.01 metallic reflection { 0.35, 0.5 metallic } }
}
#declare BlackPlastic = texture
{
    pigment { color rgb 0.014 }
    normal { granite 0.04 scale 1.5 }
    finish { ambient 0.01 diffuse 0.55 specular 0.5 roughness 0.012 }
}
#declare BrushedCap = texture
{
    pigment { color rgb <0.50, 0.50, 0.51> }
    normal { onion 0.8 scale 0.3 }
    finish { ambient 0.01 diffuse 0.38 specular 0.9 roughness 0.004 metallic brilliance 1.6 }
}

// ---------------------------------------------------------------------------------------------
// Fonts: copied next to the scene by the render script.

#declare SerifFont = "DejaVuSerifCondensed-BoldItalic.ttf";
#declare SansFont = "DejaVuSansCondensed-Bold.ttf";
#declare LightFont = "DejaVuSans.ttf";

#declare InkHeight = 0.25;

// A flat line of text centred on (X, Y), Size pixels to the em, lying on the top face.
#macro PrintedText (Font, Str, Size, Spacing, X, Y, Tex)
    #local Glyphs = text { ttf Font Str 1, <Spacing, 0, 0> }
    #local Low = min_extent (Glyphs);
    #local High = max_extent (Glyphs);
    object
    {
        Glyphs
        translate <-(Low.x + High.x) / 2, -(Low.y + High.y) / 2, 0>
        scale <Size, Size, InkHeight>
        rotate x * 90
        translate At (X, Y, InkHeight)
        texture { Tex }
        no_shadow
    }
#end

// Text whose left end starts at X, vertically centred on Y.
#macro PrintedTextFrom (Font, Str, Size, X, Y, Tex)
    #local Glyphs = text { ttf Font Str 1, 0 }
    #local Low = min_extent (Glyphs);
    #local High = max_extent (Glyphs);
    object
    {
        Glyphs
        translate <-Low.x, -(Low.y + High.y) / 2, 0>
        scale <Size, Size, InkHeight>
        rotate x * 90
        translate At (X, Y, InkHeight)
        texture { Tex }
        no_shadow
    }
#end

// ---------------------------------------------------------------------------------------------
// The enclosure: a box with rounded corners and rounded top edges.

#macro RoundedSlab (X0, Z0, X1, Z1, R, Y0, Y1)
    union
    {
        box { <X0 + R, Y0, Z0>, <X1 - R, Y1, Z1> }
        box { <X0, Y0, Z0 + R>, <X1, Y1, Z1 - R> }
        cylinder { <X0 + R, Y0, Z0 + R>, <X0 + R, Y1, Z0 + R>, R }
        cylinder { <X1 - R, Y0, Z0 + R>, <X1 - R, Y1, Z0 + R>, R }
        cylinder { <X0 + R, Y0, Z1 - R>, <X0 + R, Y1, Z1 - R>, R }
        cylinder { <X1 - R, Y0, Z1 - R>, <X1 - R, Y1, Z1 - R>, R }
    }
#end

#declare Enclosure = union
{
    #local X0 = BodyLeft;
    #local X1 = BodyRight;
    #local Z0 = -BodyBottom;
    #local Z1 = -BodyTop;
    #local R = BodyCornerRadius;
    #local E = BodyEdgeRadius;
    RoundedSlab (X0, Z0, X1, Z1, R, -BodyHeight, -E)
    RoundedSlab (X0 + E, Z0 + E, X1 - E, Z1 - E, R - E, -E - 0.01, 0)
    // The rounded rim along the top.
    cylinder { <X0 + R, -E, Z0 + E>, <X1 - R, -E, Z0 + E>, E }
    cylinder { <X0 + R, -E, Z1 - E>, <X1 - R, -E, Z1 - E>, E }
    cylinder { <X0 + E, -E, Z0 + R>, <X0 + E, -E, Z1 - R>, E }
    cylinder { <X1 - E, -E, Z0 + R>, <X1 - E, -E, Z1 - R>, E }
    #for (Corner, 0, 3)
        #local CX = (mod (Corner, 2) = 0 ? X0 + R : X1 - R);
        #local CZ = (Corner < 2 ? Z0 + R : Z1 - R);
        torus { R - E, E translate <CX, -E, CZ> }
    #end
    texture { BodyTexture }
}

// ---------------------------------------------------------------------------------------------
// Printed graphics.

#declare Graphics = union
{
    // A thin frame line inset from the edge.
    #local Inset = 36;
    difference
    {
        RoundedSlab (BodyLeft + Inset, -BodyBottom + Inset, BodyRight - Inset, -BodyTop - Inset,
                     BodyCornerRadius - 20, 0, InkHeight)
        RoundedSlab (BodyLeft + Inset + 3, -BodyBottom + Inset + 3, BodyRight - Inset - 3,
                     -BodyTop - Inset - 3, BodyCornerRadius - 23, -1, 1)
        texture { CopperInk }
    }

    #for (I, 0, 4)
        PrintedText (SansFont, KnobLabel[I], 30, 0.02, KnobX[I], 300, Ink)
    #end

    // The lever's three positions, each with a tick pointing at its label.
    PrintedTextFrom (SansFont, "Coil", 18, 1008, 356, Ink)
    PrintedTextFrom (SansFont, "Dynamo", 18, 1008, 398, Ink)
    PrintedTextFrom (SansFont, "Generator", 18, 1008, 440, Ink)
    #for (I, 0, 2)
        box { At (985, 354.5 + 42 * I, 0), At (1001, 357.5 + 42 * I, InkHeight) texture { Ink } no_shadow }
    #end

    // The name with its coil, the maker at the bottom.
    PrintedText (SerifFont, "Halvane", 150, 0.0, 625, 548, Ink)
    PrintedText (LightFont, "E L E C T R O M A G N E T I C   C H O R U S", 17, 0.0, 625, 628, CopperInk)
    #for (I, 0, 9)
        torus { 9, 1.4 scale <1, 0.01, 1.9> translate At (250 + I * 14, 628, InkHeight) texture { CopperInk } no_shadow }
        torus { 9, 1.4 scale <1, 0.01, 1.9> translate At (874 + I * 14, 628, InkHeight) texture { CopperInk } no_shadow }
    #end
    // Induction ripples spreading below the foot switch.
    #local Ripple = array[5] { 96, 124, 158, 198, 244 }
    #for (I, 0, 4)
        intersection
        {
            torus { Ripple[I], 1.6 - I * 0.18 scale <1, 0.01, 1> }
            plane { z, -Ripple[I] * 0.34 }
            translate At (FootX, FootY, InkHeight)
            texture { CopperInk }
            no_shadow
        }
    #end
    PrintedText (SansFont, "Corvessa", 34, 0.18, 625, 1128, Ink)

    // The LED sits in a dark printed window.
    cylinder { At (LedX, LedY, 0), At (LedX, LedY, InkHeight), 31 texture { DarkInk } no_shadow }
    torus { 31, 1.2 scale <1, 0.01, 1> translate At (LedX, LedY, InkHeight) texture { CopperInk } no_shadow }
}

// ---------------------------------------------------------------------------------------------
// Knobs. Each is lit by its own ring of lights straight above it and casts no shadow of its own,
// so that its shading is the same at every angle and the plug-in can turn the picture freely.

#declare KnobRibs = 36;
#declare KnobBaseRadius = 56;
#declare KnobTopRadius = 48;
#declare KnobHeight = 34;

#declare KnobBody = union
{
    cone { <0, 0, 0>, KnobBaseRadius - 1.5, <0, KnobHeight - 4, 0>, KnobTopRadius - 1.5 }
    #for (I, 0, KnobRibs - 1)
        #local A = I * 360 / KnobRibs;
        cylinder
        {
            <0, 0, KnobBaseRadius - 1.8>, <0, KnobHeight - 4, KnobTopRadius - 1.8>, 2.1
            rotate y * A
        }
    #end
    cylinder { <0, KnobHeight - 6, 0>, <0, KnobHeight, 0>, KnobTopRadius - 4 }
    torus { KnobTopRadius - 4, 4 translate y * (KnobHeight - 4) }
    texture { BlackPlastic }
}

#declare KnobCap = union
{
    cylinder { <0, KnobHeight, 0>, <0, KnobHeight + 1.5, 0>, 25 }
    torus { 25, 1.5 translate y * KnobHeight }
    texture { BrushedCap }
}

// The pointer at 12 o'clock: towards the top of the picture, world +z.
#declare KnobPointer = union
{
    box { <-2.8, KnobHeight - 0.5, 28.5>, <2.8, KnobHeight + 0.6, KnobTopRadius - 3> }
    box { <-1.6, KnobHeight + 1.2, 4>, <1.6, KnobHeight + 1.9, 25.5> }
    texture { Ink finish { ambient 0.25 diffuse 0.8 } }
}

#macro Knob (X, Y)
    light_group
    {
        light_source { At (X, Y, 900) color rgb 0.55 }
        #for (I, 0, 11)
            light_source
            {
                At (X + 700 * sin (radians (I * 30)), Y + 700 * cos (radians (I * 30)), 500)
                color rgb 0.11
            }
        #end
        union
        {
            object { KnobBody }
            object { KnobCap }
            object { KnobPointer }
            no_shadow
            translate At (X, Y, 0)
        }
        global_lights off
    }
    // Contact shadow, round so that it turns with the knob unseen.
    disc
    {
        At (X, Y, 0.1), y, KnobClipRadius + 8
        pigment
        {
            spherical
            color_map
            {
                [0.00 color rgbt <0, 0, 0, 1>]
                [0.06 color rgbt <0, 0, 0, 0.72>]
                [0.16 color rgbt <0, 0, 0, 0.25>]
                [1.00 color rgbt <0, 0, 0, 0.25>]
            }
            scale KnobClipRadius + 8
            translate At (X, Y, 0)
        }
        finish { ambient 0 diffuse 1 }
        no_shadow
    }
#end

// ---------------------------------------------------------------------------------------------
// The foot switch: washer, hex nut, threaded bushing and the chrome button.

#macro HexPrism (CircumRadius, Y0, Y1)
    prism
    {
        linear_sweep linear_spline Y0, Y1, 7,
        #for (I, 0, 6)
            <CircumRadius * cos (radians (I * 60 + 30)), CircumRadius * sin (radians (I * 60 + 30))>
        #end
    }
#end

#declare FootSwitch = union
{
    cylinder { <0, 0, 0>, <0, 2.5, 0>, 54 texture { Steel } }
    intersection
    {
        HexPrism (44, 2.5, 15)
        cone { <0, 2.5, 0>, 52, <0, 15, 0>, 38 }
        texture { Chrome }
    }
    #for (I, 0, 5)
        torus { 27.5, 1.3 translate y * (16 + I * 2.4) texture { Steel } }
    #end
    cylinder { <0, 15, 0>, <0, 28, 0>, 27.5 texture { Steel } }
    cylinder { <0, 28, 0>, <0, 30, 0>, 22 texture { DarkInk } }
    cylinder { <0, 28, 0>, <0, 42, 0>, 20 texture { Chrome } }
    intersection
    {
        sphere { <0, 0, 0>, 1 scale <20, 7, 20> translate y * 42 }
        plane { -y, -42 }
        texture { Chrome }
    }
    translate At (FootX, FootY, 0)
}

// ---------------------------------------------------------------------------------------------
// The LED, lit: an amber dome in a thin chrome bezel, glowing on the paint around it.

#declare Led = union
{
    torus { 14.5, 2.2 translate y * 1.5 texture { Chrome } }
    intersection
    {
        sphere { <0, 0, 0>, 12.8 scale <1, 0.55, 1> }
        plane { -y, 0 }
        pigment
        {
            spherical
            color_map
            {
                [0.00 color rgb <0.95, 0.25, 0.02>]
                [0.35 color rgb <1.00, 0.55, 0.08>]
                [0.75 color rgb <1.00, 0.86, 0.45>]
                [1.00 color rgb <1.00, 0.97, 0.85>]
            }
            scale 12.8
        }
        finish { ambient 0 diffuse 0.2 emission 1.0 specular 0.9 roughness 0.003 }
        no_shadow
    }
    disc
    {
        <0, 0.6, 0>, y, 46
        pigment
        {
            spherical
            color_map
            {
                [0.00 color rgbt <1.0, 0.45, 0.05, 1.0>]
                [0.25 color rgbt <1.0, 0.45, 0.05, 0.82>]
                [0.55 color rgbt <1.0, 0.50, 0.08, 0.45>]
                [0.72 color rgbt <1.0, 0.60, 0.15, 0.15>]
                [1.00 color rgbt <1.0, 0.70, 0.25, 0.05>]
            }
            scale 46
        }
        finish { ambient 0 diffuse 0 emission 1 }
        no_shadow
    }
    translate At (LedX, LedY, 0)
}

// ---------------------------------------------------------------------------------------------
// Corner screws.

#macro Screw (X, Y)
    union
    {
        intersection
        {
            sphere { <0, 0, 0>, 1 scale <11, 4.5, 11> }
            plane { -y, 0 }
        }
        texture { Steel }
        translate At (X, Y, 0)
    }
    union
    {
        box { <-7, 2.5, -1.4>, <7, 6, 1.4> }
        box { <-1.4, 2.5, -7>, <1.4, 6, 7> }
        texture { DarkInk }
        translate At (X, Y, 0)
    }
#end

// ---------------------------------------------------------------------------------------------
// The lever: a mounting nut that stays in the skin, and a chrome bat handle drawn in the frames.

#declare LeverNut = union
{
    cylinder { <0, 0, 0>, <0, 1.8, 0>, 30 texture { Steel } }
    intersection
    {
        HexPrism (24, 1.8, 10)
        cone { <0, 1.8, 0>, 28.5, <0, 10, 0>, 20.5 }
        texture { Chrome }
    }
    difference
    {
        cylinder { <0, 10, 0>, <0, 17, 0>, 13 }
        cylinder { <0, 0, 0>, <0, 20, 0>, 7.5 }
        texture { Steel }
    }
    cylinder { <0, 8, 0>, <0, 10.5, 0>, 7.5 texture { DarkInk } }
    translate At (LeverX, LeverY, 0)
}

#declare LeverTilt = array[3] { 52, 0, -52 }
#declare LeverPivotHeight = 10;
#declare LeverHandle = union
{
    cone { <0, 0, 0>, 6.0, <0, 55, 0>, 8.2 }
    sphere { <0, 59, 0>, 10.2 }
    texture { Chrome }
    rotate x * LeverTilt[Frame]
    translate At (LeverX, LeverY, LeverPivotHeight)
}

// ---------------------------------------------------------------------------------------------
// The scene.

#if (Part = 3)
    #declare Hidden = true;
#else
    #declare Hidden = false;
#end

union
{
    object { Enclosure }
    object { Graphics }
    #for (I, 0, 4)
        Knob (KnobX[I], KnobY[I])
    #end
    object { FootSwitch }
    object { Led }
    Screw (BodyLeft + 30, BodyTop + 30)
    Screw (BodyRight - 30, BodyTop + 30)
    Screw (BodyLeft + 30, BodyBottom - 30)
    Screw (BodyRight - 30, BodyBottom - 30)
    object { LeverNut }
    #if (Hidden) no_image #end
}

#if (Part = 1 | Part = 3)
    object { LeverHandle }
#end
