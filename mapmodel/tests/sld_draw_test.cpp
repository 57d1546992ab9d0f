// Drawing with an SLD document in force: the document's drawing passes replace the style of
// the layers it names, and only its text rules label the layers.
#include <string>

#include "DrawTestUtil.h"

namespace {

std::string Css(const char* name, const char* value)
{
    return std::string("<sld:CssParameter name=\"") + name + "\">" + value + "</sld:CssParameter>";
}

std::string Document(const std::string& layers)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<sld:StyledLayerDescriptor version=\"1.0.0\" xmlns:sld=\"http://www.opengis.net/sld\" "
           "xmlns:ogc=\"http://www.opengis.net/ogc\">" +
           layers + "</sld:StyledLayerDescriptor>";
}

std::string NamedLayer(const std::string& name, const std::string& symbolizers)
{
    return "<sld:NamedLayer><sld:Name>" + name +
           "</sld:Name><sld:UserStyle><sld:FeatureTypeStyle><sld:Rule>" + symbolizers +
           "</sld:Rule></sld:FeatureTypeStyle></sld:UserStyle></sld:NamedLayer>";
}

const std::string kArea = "<sld:PolygonSymbolizer><sld:Fill>" + Css("fill", "#00FF00") +
                          "</sld:Fill><sld:Stroke>" + Css("stroke", "#FF0000") +
                          Css("stroke-width", "2") + "</sld:Stroke></sld:PolygonSymbolizer>";

std::string TextRule(const char* field)
{
    return std::string("<sld:TextSymbolizer><sld:Label><ogc:PropertyName>") + field +
           "</ogc:PropertyName></sld:Label><sld:Font>" + Css("font-family", "Arial") +
           Css("font-size", "11") + "</sld:Font><sld:Fill>" + Css("fill", "#0000FF") +
           "</sld:Fill></sld:TextSymbolizer>";
}

}  // namespace

class SldDrawTest : public DrawTest {
protected:
    void SetUp() override
    {
        DrawTest::SetUp();
        stands = AddLayer("Stands", true);
        roads = AddLayer("roads", true);
        Add(stands, Rect(10, 10, 60, 60), "Kask", "x");
        Add(stands, Rect(100, 10, 160, 60), "Mänd", "y");
        Add(roads, Line({{10, 100}, {300, 100}}), "Tee");
    }
    void Load(const std::string& layers)
    {
        ASSERT_TRUE(map->sld.ReadSldText(Document(layers), nullptr));
        ASSERT_GT(map->sld.GetLayerCount(), 0);
        engine.Reset();
    }
    std::vector<std::string> LabelTexts()
    {
        std::vector<std::string> r;
        for (const Prim& p : RecordingEngine::Of(engine.drawn, "DrawString"))
            if (p.textStyle.size == 11)
                r.push_back(p.text);
        return r;
    }
    CGisLayerImpl* stands = nullptr;
    CGisLayerImpl* roads = nullptr;
};

TEST_F(SldDrawTest, NamedLayersAreDrawnInTheDocumentsPasses)
{
    map->ShowScaleBar(0);
    Load(NamedLayer("STANDS", kArea));
    // Two passes over the two areas (filled, then outlined) and the road in its own style.
    EXPECT_EQ(map->DrawMap(1), 2 * 2 + 1);
    auto fills = RecordingEngine::Of(engine.drawn, "FillPolygons");
    ASSERT_EQ(fills.size(), 4u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fills[i].brush.fillColour, 0x00FF00u);
        EXPECT_EQ(fills[i].brush.outline, 0);
        EXPECT_EQ(fills[i + 2].brush.outline, 1);
        EXPECT_EQ(fills[i + 2].brush.outlinePen.colour, 0x0000FFu);  // #FF0000
        EXPECT_EQ(fills[i + 2].brush.outlinePen.width, 2);
    }
    auto lines = RecordingEngine::Of(engine.drawn, "DrawPolylines");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].pen.colour, roads->style.line.colour);
    // No text rule: no labels, whatever the layers' own switches say.
    EXPECT_TRUE(RecordingEngine::Of(engine.drawn, "DrawString").empty());

    // Once the document is gone the layers' own styles and labels come back.
    map->ClearSld();
    engine.Reset();
    EXPECT_EQ(map->DrawMap(1), 3 + 3);
    EXPECT_EQ(RecordingEngine::Of(engine.drawn, "FillPolygons").size(), 2u);
}

TEST_F(SldDrawTest, TextRulesLabelWithTheirExpressionAndStyle)
{
    map->ShowScaleBar(0);
    stands->SetLabelExpression("style");  // the layer's own: another field
    stands->SetAutoLabel(0);              // not asked: the document labels anyway
    Load(NamedLayer("stands", kArea + TextRule("name")) + NamedLayer("roads", TextRule("name")));
    map->DrawMap(1);
    // The stands' labels follow the rule's expression, read again from the source.
    EXPECT_STREQ(stands->GetLabelExpression(), "name");
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"Tee", "Kask", "Mänd"}));
    for (const Prim& p : RecordingEngine::Of(engine.drawn, "DrawString")) {
        EXPECT_STREQ(p.textStyle.face, "Arial");
        EXPECT_EQ(p.textStyle.colour, 0xFF0000u);  // #0000FF
    }
    EXPECT_EQ(stands->drawnFeatures.Count(), 2);

    // A layer without a label expression of its own gets none, rule or not.
    roads->SetLabelExpression("");
    engine.Reset();
    map->DrawMap(1);
    EXPECT_EQ(LabelTexts(), (std::vector<std::string>{"Kask", "Mänd"}));
}
